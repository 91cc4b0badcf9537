// velm.js on its own, against a stand-in WebSocket: how replies, events,
// "null" members, failures and lost connections reach the caller.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { VelmClient, VelmError, encodeCommand, withoutNull, STATE } from '../../web/velm.js';

// Records what the client sends; the test plays the service.
class FakeSocket {
  static made = [];
  constructor(url) {
    this.url = url;
    this.sent = [];
    FakeSocket.made.push(this);
    queueMicrotask(() => this.onopen?.());
  }
  send(text) { this.sent.push(text); }
  close() { this.onclose?.(); }
  reply(message) { this.onmessage?.({ data: JSON.stringify(message) }); }
}

async function openClient(options = {}) {
  FakeSocket.made = [];
  const velm = new VelmClient({ WebSocket: FakeSocket, reconnect: false, ...options });
  await velm.connect();
  return [velm, FakeSocket.made.at(-1)];
}

test('a command resolves with its reply, matched by id + 1', async () => {
  const [velm, socket] = await openClient();
  const version = velm.command('ID_GetVersion');
  const model = velm.command('ID_GetDeviceModel');
  assert.deepEqual(socket.sent, ['{"id": 129}', '{"id": 5}']);
  socket.reply({ id: 130, error: 0, version: '1.0.21.602' });
  socket.reply({ id: 6, error: 0, model: 'null' });
  assert.equal((await version).version, '1.0.21.602');
  assert.deepEqual(await model, { id: 6, error: 0 });
});

test('a failed command rejects with the code and its meaning', async () => {
  const [velm, socket] = await openClient();
  const cases = [
    { send: () => velm.command('ID_OpenDevice', { index: 5 }), reply: { id: 10, error: 11 },
      code: 11, meaning: /camera index other than 0 or 1/, name: /ID_OpenDevice/ },
    { send: () => velm.sendRaw('garbage'), reply: { id: 0, error: 5 },
      code: 5, meaning: /malformed request/, name: /command 0/ },
    { send: () => velm.command('ID_GetIDCardOption'), reply: { id: 45, error: 1 },
      code: 1, meaning: /the operation failed/, name: /ID_GetIDCardOption/ },
  ];
  for (const c of cases) {
    const pending = c.send();
    socket.reply(c.reply);
    const error = await pending.then(() => null, (e) => e);
    assert.ok(error instanceof VelmError, String(error));
    assert.equal(error.kind, 'plug');
    assert.equal(error.code, c.code);
    assert.match(error.meaning, c.meaning);
    assert.match(error.message, c.name);
  }
});

test('a check failure settles the oldest command waiting', async () => {
  const [velm, socket] = await openClient();
  const first = velm.command('ID_SetAngle', { angle: 90 });
  const second = velm.command('ID_GetVersion');
  socket.reply({ id: 0, error: 5 });
  socket.reply({ id: 130, error: 0, version: 'x' });
  await assert.rejects(first, (e) => e.code === 5);
  assert.equal((await second).version, 'x');
});

test('events reach their subscribers with "null" members removed', async () => {
  const [velm, socket] = await openClient();
  const seen = [];
  const off = velm.onEvent(301, (event) => seen.push(event));
  socket.reply({ id: 301, error: 0, type: 0, barcode: 'null', file1: '/a.jpg', file2: 'null' });
  off();
  socket.reply({ id: 301, error: 0, file1: '/b.jpg' });
  assert.deepEqual(seen, [{ id: 301, error: 0, type: 0, file1: '/a.jpg' }]);
});

test('an event that is not valid JSON still reaches its subscribers, marked unreadable', async () => {
  const [velm, socket] = await openClient();
  const seen = [];
  velm.onEvent(311, (event) => seen.push(event));
  const text = '{"id": 311, "error": 0, "type": 0, "header": "", "name": "A "B" C"}';
  socket.onmessage({ data: text });
  socket.onmessage({ data: 'not json at all' });
  assert.deepEqual(seen, [{ id: 311, unreadable: text }]);
});

test('commands waiting when the connection ends are rejected, not left hanging', async () => {
  const [velm, socket] = await openClient();
  const pending = velm.command('ID_Initialize');
  socket.close();
  await assert.rejects(pending, (e) => e.kind === 'closed');
  await assert.rejects(velm.command('ID_Initialize'), (e) => e.kind === 'offline');
});

test('a lost connection is opened again', async () => {
  const [velm, socket] = await openClient({ reconnect: true });
  const states = [];
  velm.onState((state) => states.push(state));
  socket.close();
  await new Promise((resolve) => velm.onState((state) => state === STATE.OPEN && resolve()));
  assert.equal(FakeSocket.made.length, 2);
  assert.deepEqual(states.slice(0, 1), [STATE.CLOSED]);
  velm.close();
});

test('reals go out with a fraction, other values as JSON', () => {
  assert.equal(encodeCommand(19, { type: 1, left: 0, top: 0.25, right: 1, bottom: 1 }),
    '{"type": 1, "left": 0.0, "top": 0.25, "right": 1.0, "bottom": 1.0, "id": 19}');
  assert.equal(encodeCommand(17, { angle: 90 }), '{"angle": 90, "id": 17}');
  assert.equal(encodeCommand(36, { folder: 'C:\\a "b"' }), '{"folder": "C:\\\\a \\"b\\"", "id": 36}');
  assert.deepEqual(withoutNull({ list: ['null', 'a'], inner: { x: 'null', y: 0 } }), { list: ['a'], inner: { y: 0 } });
});
