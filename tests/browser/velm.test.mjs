// velm.js on its own, against a stand-in WebSocket: how replies, events,
// "null" members, failures and lost connections reach the caller.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  VelmClient, VelmError, encodeCommand, withoutNull, checkCommand, checkRequestText, STATE,
} from '../../web/velm.js';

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

// The service answers a request that fails its check at once, with
// {"id": 0, "error": 5}, ahead of the reply of a command still on its worker.
test('a check failure settles the request that failed, not a command still on the worker', async () => {
  const [velm, socket] = await openClient();
  try {
    const running = velm.command('ID_Initialize');
    const refused = velm.sendRaw('{"id": 17, "angle": "90"}');
    const later = velm.command('ID_SetAngle', { angle: 90 });
    socket.reply({ id: 0, error: 5 });
    socket.reply({ id: 2, error: 0 });
    socket.reply({ id: 18, error: 0 });
    assert.deepEqual(await running, { id: 2, error: 0 });
    await assert.rejects(refused, (e) => e instanceof VelmError && e.kind === 'plug' && e.code === 5);
    assert.deepEqual(await later, { id: 18, error: 0 });
  } finally {
    velm.close();
  }
});

test('of several hand-written requests, a check failure settles the one that fails the check', async () => {
  const [velm, socket] = await openClient();
  try {
    const passing = velm.sendRaw('{"id": 129}');
    const failing = velm.sendRaw('{"id": 9}');
    socket.reply({ id: 0, error: 5 });
    socket.reply({ id: 130, error: 0, version: 'x' });
    await assert.rejects(failing, (e) => e.code === 5);
    assert.equal((await passing).version, 'x');
  } finally {
    velm.close();
  }
});

test('a command that the service would refuse as malformed is refused before it is sent', async () => {
  const [velm, socket] = await openClient();
  const grab = { index: 0, dpi: 0, color: 0, round: 0, adjust: 0, bcr: 0, bpd: 0, quality: 80 };
  const ocr = { images: ['a.jpg'], language: 'eng', quality: 80, file: 'o.pdf' };
  const refusals = [
    ['ID_SetAngle', {}, /"angle" is missing/],
    ['ID_SetAngle', { angle: '90' }, /"angle" must be an integer/],
    ['ID_SetAngle', { angle: 90.5 }, /"angle" must be an integer/],
    ['ID_SetAngle', { angle: 2 ** 31 }, /"angle" must be an integer/],
    ['ID_SetAngle', { angle: null }, /"angle" must be an integer/],
    ['ID_GrabBase64', { ...grab, quality: undefined }, /"quality" is missing/],
    ['ID_SetProcessType', { type: 1, left: '0', top: 0, right: 1, bottom: 1 }, /"left" must be a number/],
    ['ID_SetProcessType', { type: 1, left: NaN, top: 0, right: 1, bottom: 1 }, /"left" must be a number/],
    ['ID_CreateFolder', { folder: 7 }, /"folder" must be a string/],
    ['ID_CreateFolder', { folder: 'a "quoted" name' }, /double quote/],
    ['ID_CreateFolder', { folder: '/tmp/a', note: 'say "hi"' }, /double quote/],
    ['ID_OCR_DocumentEx', { ...ocr, images: 'a.jpg' }, /"images" must be an array/],
    ['ID_OCR_DocumentEx', { ...ocr, images: ['a".jpg'] }, /double quote/],
    ['ID_OCR_DocumentEx', { ...ocr, psm: '1' }, /"psm" must be an integer/],
    ['ID_SetResolution', { index: 0.5, width: 640, height: 480 }, /"index" must be an integer/],
    [142, {}, /no command has the id 142/],
    [2, {}, /no command has the id 2/],
  ];
  for (const [command, args, detail] of refusals) {
    const error = await velm.command(command, args).then(() => null, (e) => e);
    assert.ok(error instanceof VelmError, `${command} ${JSON.stringify(args)}: ${error}`);
    assert.equal(error.kind, 'plug');
    assert.equal(error.code, 5);
    assert.match(error.detail, detail);
    assert.match(error.message, /error 5: malformed request/);
  }
  assert.deepEqual(socket.sent, [], 'nothing refused goes out');

  // Optional arguments may be left out; reals go out with a fraction.
  const sent = [
    velm.command('ID_SetResolution', { width: 640, height: 480 }),
    velm.command('ID_SP_OpenDevice'),
    velm.command('ID_OCR_DocumentEx', ocr),
    velm.command('ID_SetProcessType', { type: 1, left: 0, top: 0, right: 1, bottom: 1 }),
    velm.command('ID_CreateFolder', { folder: 'C:\\scans\\new' }),
  ];
  assert.deepEqual(socket.sent, [
    '{"width": 640, "height": 480, "id": 15}',
    '{"id": 78}',
    '{"images": ["a.jpg"], "language": "eng", "quality": 80, "file": "o.pdf", "id": 112}',
    '{"type": 1, "left": 0.0, "top": 0.0, "right": 1.0, "bottom": 1.0, "id": 19}',
    '{"folder": "C:\\\\scans\\\\new", "id": 36}',
  ]);
  velm.close();
  for (const outcome of await Promise.allSettled(sent)) assert.equal(outcome.reason?.kind, 'closed');
});

test('the client tells which hand-written requests the service will refuse', () => {
  const cases = [
    ['this is not JSON', /not JSON/],
    ['[129]', /not a JSON object/],
    ['{"id": "129"}', /"id" must be an integer/],
    ['{"index": 0}', /"id" must be an integer/],
    ['{"id": 142}', /no command has the id 142/],
    ['{"id": 17}', /"angle" is missing/],
    ['{"id": 36, "folder": "a\\"b"}', /not JSON/],
    ['{"id": 129}', null],
    ['{"id": 15, "width": 640, "height": 480}', null],
    ['{"id": 40, "file": "C:\\\\temp\\\\a.jpg"}', null],
  ];
  for (const [text, refusal] of cases) {
    const verdict = checkRequestText(text);
    if (refusal === null) assert.equal(verdict, null, text);
    else assert.match(verdict ?? '', refusal, text);
  }
  assert.equal(checkCommand(13, { index: 0, file: '/tmp/a.jpg', dpi: 0, color: 0, round: 0, adjust: 0,
    bcr: 0, bpd: 0, quality: 80, compress: 0 }), null);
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
