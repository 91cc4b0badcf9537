// Starts the real system for a browser test: the card reader simulator on a
// pseudo-terminal (published as COM1, the first port the reader driver
// tries), the PIN pad simulator on another (PINPAD beside it), the
// fingerprint sensor simulator on a socket of its own and VelmPlugin on the
// virtual camera, each on free ports, with its own settings, logs and
// private runtime folder.

import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const BIN = process.env.VELM_BIN ?? new URL('../../build/bin', import.meta.url).pathname;
// Only there to end a hung test, never a measure of speed: the sanitizer
// build on a loaded two-core machine takes many times as long as a quiet one.
export const WAIT_MS = Number(process.env.VELM_BROWSER_WAIT_MS ?? 60000);

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = connect({ port, host: '127.0.0.1' });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

async function waitUntil(predicate, what) {
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline) {
    if (await predicate()) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

function collect(child) {
  const output = { text: '' };
  child.stdout.on('data', (chunk) => { output.text += chunk; });
  child.stderr.on('data', (chunk) => { output.text += chunk; });
  return output;
}

function exited(child) {
  return child.exitCode !== null || child.signalCode !== null;
}

// A simulator program once it has printed its "ready" line: { child,
// output, control } where control is the socket its control commands go to
// (the line's third word).
async function startSimulator(program, args) {
  const child = spawn(join(BIN, program), args);
  const output = collect(child);
  await waitUntil(() => output.text.includes('ready ') || exited(child), program);
  if (exited(child)) throw new Error(`${program} did not start: ${output.text}`);
  return { program, child, output, control: output.text.split(/\s+/)[2] };
}

// One control command to a simulator; its reply.
function simulatorCommand(simulator, words) {
  const result = spawnSync(join(BIN, simulator.program), ['--control', simulator.control, ...words],
    { encoding: 'utf8' });
  return result.stdout.trim();
}

export class System {
  // settings: further lines for VelmPlugin.conf (allow_origin = ...).
  // fileSizeLimit: the largest file the service may write, in bytes (a
  // write beyond it fails as on a full disk).
  static async start({ model = 1, settings = [], fileSizeLimit = 0 } = {}) {
    const system = new System();
    await system._start(model, settings, fileSizeLimit);
    return system;
  }

  async _start(model, settings, fileSizeLimit) {
    this.dir = mkdtempSync(join(tmpdir(), 'velm-browser-'));
    this.logs = join(this.dir, 'logs');
    this.runtime = join(this.dir, 'tmp');
    this.com = join(this.dir, 'com');
    for (const folder of [this.logs, this.runtime, this.com]) mkdirSync(folder);
    this.files = join(this.dir, 'files');
    mkdirSync(this.files);

    this.reader = await startSimulator('velm-sim-reader', [join(BIN, 'sim/serial_reader/sample.card'), '1', this.com]);
    this.pad = await startSimulator('velm-sim-pinpad', [this.com]);
    this.fingerprintSocket = join(this.dir, 'fingerprint.sock');
    this.sensor = await startSimulator('velm-sim-fingerprint', ['--socket', this.fingerprintSocket]);

    this.ports = { command: await freePort(), preview0: await freePort(), preview1: await freePort() };
    const config = join(this.dir, 'VelmPlugin.conf');
    writeFileSync(config, [
      `command_port = ${this.ports.command}`,
      `preview_port_0 = ${this.ports.preview0}`,
      `preview_port_1 = ${this.ports.preview1}`,
      'camera = virtual',
      `virtual_model = ${model}`,
      'virtual_fps = 10',
      ...settings,
      '',
    ].join('\n'));
    const env = {
      ...process.env, LOGS_DIRECTORY: this.logs, TMPDIR: this.runtime, VELM_COM_DIR: this.com,
      VELM_FINGERPRINT_SOCKET: this.fingerprintSocket,
    };
    delete env.INVOCATION_ID;
    delete env.NOTIFY_SOCKET;
    const service = [join(BIN, 'VelmPlugin'), '--foreground', '--config', config];
    this.service = fileSizeLimit
      // SIGXFSZ ignored, so that the write fails instead of ending the service.
      ? spawn('/bin/sh', ['-c', 'trap "" XFSZ; exec prlimit --fsize="$0" -- "$@"', String(fileSizeLimit), ...service],
        { env })
      : spawn(service[0], service.slice(1), { env });
    this.serviceOutput = collect(this.service);
    for (const port of Object.values(this.ports)) {
      await waitUntil(async () => exited(this.service) || await portOpen(port), `port ${port}`);
      if (exited(this.service)) throw new Error(`VelmPlugin did not start: ${this.serviceOutput.text}`);
    }
  }

  // The demo page as the service serves it, told where the previews are.
  pageUrl(host = '127.0.0.1') {
    return `http://${host}:${this.ports.command}/?preview=${this.ports.preview0},${this.ports.preview1}`;
  }

  // One control command to the PIN pad simulator (a customer at its keys); its reply.
  pinPad(...words) {
    return simulatorCommand(this.pad, words);
  }

  // One control command to the fingerprint sensor simulator ("finger 7", "lift"); its reply.
  fingerprint(...words) {
    return simulatorCommand(this.sensor, words);
  }

  log(name = 'VelmPlugin.log') {
    const path = join(this.logs, name);
    return existsSync(path) ? readFileSync(path, 'utf8') : '';
  }

  // The service's logs are queued: a line reaches the file a moment after it was printed.
  async waitLog(text, name = 'VelmPlugin.log') {
    await waitUntil(() => this.log(name).includes(text), `${JSON.stringify(text)} in ${name}`);
  }

  // Stops both programs; a service that does not end cleanly (a crash, a
  // sanitizer report) is an error.
  async stop() {
    let failure = null;
    if (this.service && !exited(this.service)) {
      const done = new Promise((resolve) => this.service.once('exit', (code, signal) => resolve({ code, signal })));
      this.service.kill('SIGTERM');
      // Unreferenced: a pending timer would hold the test's process open
      // for the whole wait after the service has ended.
      const timer = sleep(WAIT_MS, null, { ref: false });
      const result = await Promise.race([done, timer]);
      if (result === null) {
        this.service.kill('SIGKILL');
        failure = 'VelmPlugin did not stop';
      } else if (result.code !== 0) {
        failure = `VelmPlugin ended with ${result.code ?? result.signal}:\n${this.serviceOutput.text.slice(-4000)}`;
      }
    }
    for (const simulator of [this.reader, this.pad, this.sensor].filter(Boolean).map((started) => started.child)) {
      if (!exited(simulator)) {
        const done = new Promise((resolve) => simulator.once('exit', resolve));
        simulator.kill('SIGTERM');
        await done;
      }
    }
    rmSync(this.dir, { recursive: true, force: true });
    if (failure) throw new Error(failure);
  }
}
