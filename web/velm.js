// velm.js: a small client for the VelmPlugin service (no dependencies).
//
//   import { VelmClient } from './velm.js';
//   const velm = new VelmClient();            // ws://127.0.0.1:25014/ by default
//   await velm.connect();
//   await velm.command('ID_Initialize');
//   velm.onEvent(301, (event) => console.log(event.file1));
//   await velm.command('ID_OpenDevice', { index: 0 });
//   const preview = velm.preview(0, document.querySelector('img'));
//
// Every command returns a promise settled by its reply ("id" = command id + 1):
// resolved with the reply's members when "error" is 0, rejected with a
// VelmError carrying the code and its meaning otherwise. Reply and event
// members holding the text "null" (the service's "no value") are removed.

// Every command with its id and arguments, as the service checks them:
// "name:type" with type i (integer), r (real), s (string) or a (array), and
// "?" after an argument that may be left out.
const PROTOCOL = [
  ['ID_Initialize', 1, ''],
  ['ID_Deinitialize', 3, ''],
  ['ID_GetDeviceModel', 5, ''],
  ['ID_GetDeviceID', 7, ''],
  ['ID_OpenDevice', 9, 'index:i'],
  ['ID_CloseDevice', 11, 'index:i'],
  ['ID_GrabImage', 13, 'index:i file:s dpi:i color:i round:i adjust:i bcr:i bpd:i quality:i compress:i'],
  ['ID_SetResolution', 15, 'index:i? width:i height:i'],
  ['ID_SetAngle', 17, 'angle:i'],
  ['ID_SetProcessType', 19, 'type:i left:r top:r right:r bottom:r'],
  ['ID_SetProcessType2', 21, 'type:i left:r top:r right:r bottom:r'],
  ['ID_SetTurnDetect', 23, 'detect:i'],
  ['ID_Preview_Resolution', 26, 'index:i width:i height:i'],
  ['ID_Http_Create', 28, 'file:s url:s option:s name:s'],
  ['ID_Http_Delete', 30, ''],
  ['ID_Watermark_Add', 32, 'index:i type:i pos:i size:i angle:i ts:i format:i text:s red:i green:i blue:i alpha:i'],
  ['ID_Watermark_Clear', 34, 'index:i type:i'],
  ['ID_CreateFolder', 36, 'folder:s'],
  ['ID_RenameFile', 38, 'file:s name:s'],
  ['ID_DeleteFile', 40, 'file:s'],
  ['ID_MultiObj_Clip', 42, 'image:s path:s prefix:s number:i'],
  ['ID_GetIDCardOption', 44, ''],
  ['ID_GetIDCardImage', 46, 'image:s paper:i dir:i'],
  ['ID_GetSSCOption', 48, ''],
  ['ID_ImageToPDF', 50, 'image:s pdf:s'],
  ['ID_PK_OpenDevice', 52, 'mask:i'],
  ['ID_PK_CloseDevice', 54, ''],
  ['ID_SetPageFill', 57, 'on:i'],
  ['ID_OCR_Document', 59, 'image:s file:s'],
  ['ID_OCR_Paperwork', 61, 'image:s type:i'],
  ['ID_Create_Face_Match', 63, 'type:i jpeg:s threshold:i'],
  ['ID_Delete_Face_Match', 65, ''],
  ['ID_GrabBase64', 68, 'index:i dpi:i color:i round:i adjust:i bcr:i bpd:i quality:i'],
  ['ID_OCR_Text', 70, 'left:i top:i right:i bottom:i base64:s'],
  ['ID_SetScanWide', 74, 'wide:i'],
  ['ID_Base64ToPDF', 76, 'base64:s pdf:s'],
  ['ID_SP_OpenDevice', 78, 'no:i?'],
  ['ID_SP_CloseDevice', 80, ''],
  ['ID_SP_Clear', 82, ''],
  ['ID_SP_SaveImageFile', 84, 'image:s'],
  ['ID_SP_GetJpgBase64', 86, ''],
  ['ID_SP_SetPenOption', 88, 'mode:i weight:i red:i green:i blue:i'],
  ['ID_FP_OpenDevice', 90, 'no:i?'],
  ['ID_FP_CloseDevice', 92, ''],
  ['ID_FP_StartFeature', 94, ''],
  ['ID_FP_StartFeature_Image', 96, 'image:s'],
  ['ID_FP_StopFeature', 98, ''],
  ['ID_FP_VerifyFeature', 100, 'feature1:s feature2:s'],
  ['ID_BCR_Start', 102, 'freq:i left:r top:r right:r bottom:r flag:i content:s'],
  ['ID_BCR_Stop', 104, ''],
  ['ID_QueryDeviceID', 106, ''],
  ['ID_SetEdgeRepair', 108, 'repair:i'],
  ['ID_SetA4Wide', 110, 'on:i'],
  ['ID_OCR_DocumentEx', 112, 'images:a language:s psm:i? quality:i file:s'],
  ['ID_SetAngle2', 114, 'angle:i'],
  ['ID_GetResolutionList', 116, 'index:i'],
  ['ID_GetFileBase64', 118, 'file:s'],
  ['ID_SetBrightness', 120, 'value:i'],
  ['ID_SetContrast', 122, 'value:i'],
  ['ID_SetJpgMaxSize', 127, 'index:i priority:i size:i'],
  ['ID_GetVersion', 129, ''],
  ['ID_StartRecord', 131, 'index:i width:i height:i file:s'],
  ['ID_StopRecord', 133, ''],
  ['ID_SetBuzzerStatus', 135, 'on:i'],
  ['ID_GetBuzzerStatus', 137, ''],
  ['ID_WhiteCvTransparent', 139, 'src:s dst:s'],
  ['ID_SetWhiteTransparent', 141, 'on:i'],
];

export const COMMANDS = Object.freeze(Object.fromEntries(PROTOCOL.map(([name, id]) => [name, id])));

// id -> [{ name, type, optional }]
const ARGUMENTS = new Map(PROTOCOL.map(([, id, args]) => [id, args.split(' ').filter(Boolean).map((arg) => {
  const [name, type] = arg.split(':');
  return { name, type: type[0], optional: type.endsWith('?') };
})]));

// Messages the service pushes without a request. They never collide with reply ids.
export const EVENTS = Object.freeze({
  TURNED_PAGE: 25, DOCUMENT_CORNERS: 56, FACE_RECT: 67, OBJECT_REGIONS: 126,
  GRAB_IMAGE: 301, RECORD: 303, UPLOAD: 305, OCR: 307, MULTI_OBJECT: 309, ID_CARD: 311,
  SSC_CARD: 313, PIN_KEY: 315, FACE_MATCH: 317, GRAB_BASE64: 318, SIGN_PAD: 320,
  FINGERPRINT_IMAGE: 322, FINGERPRINT_FEATURE: 324, BARCODE: 326, DEVICE_REMOVED: 328,
});
const EVENT_IDS = new Set(Object.values(EVENTS));

const INT32 = [-(2 ** 31), 2 ** 31 - 1];
const TYPE_NAMES = { i: 'an integer', r: 'a number', s: 'a string', a: 'an array' };

function hasType(value, type) {
  switch (type) {
    case 'i': return Number.isInteger(value) && value >= INT32[0] && value <= INT32[1];
    case 'r': return typeof value === 'number' && Number.isFinite(value);
    case 's': return typeof value === 'string';
    default: return Array.isArray(value);
  }
}

// The service turns every backslash of a request into a slash before it
// reads it, so an escaped double quote ends its text there and the request
// no longer reads as JSON.
function quoteIn(value) {
  if (typeof value === 'string') return value.includes('"');
  if (value && typeof value === 'object') {
    return Object.entries(value).some(([key, member]) => key.includes('"') || quoteIn(member));
  }
  return false;
}

// Why the service would refuse a command with these arguments as malformed
// (error 5), or null when it passes the service's check. Arguments left
// undefined are not sent.
export function checkCommand(id, args = {}) {
  const expected = ARGUMENTS.get(id);
  if (!expected) return `no command has the id ${id}`;
  for (const { name, type, optional } of expected) {
    const value = args[name];
    if (value === undefined) {
      if (!optional) return `"${name}" is missing`;
    } else if (!hasType(value, type)) {
      return `"${name}" must be ${TYPE_NAMES[type]}${type === 'i' ? ' (32 bits)' : ''}`;
    }
  }
  if (quoteIn(args)) return 'a text holds a double quote, which the service cannot take';
  return null;
}

// The same for a hand-written request. Its numbers are judged by value, not
// by how they are written (90.0 passes as an integer here), so a request
// this passes may still be refused.
export function checkRequestText(text) {
  let request;
  try {
    request = JSON.parse(String(text).replaceAll('\\', '/'));
  } catch {
    return 'not JSON';
  }
  if (!request || typeof request !== 'object' || Array.isArray(request)) return 'not a JSON object';
  if (!hasType(request.id, 'i')) return '"id" must be an integer';
  return checkCommand(request.id, request);
}

// The request text of a command: its arguments and "id". Arguments the
// service takes as reals are written with a fraction (0 as 0.0), since a
// JSON number without one is an integer to its check.
export function encodeCommand(id, args = {}) {
  const reals = (ARGUMENTS.get(id) ?? []).filter((arg) => arg.type === 'r').map((arg) => arg.name);
  const parts = [];
  for (const [key, value] of Object.entries({ ...args, id })) {
    if (value === undefined) continue;
    let text = JSON.stringify(value);
    if (reals.includes(key) && typeof value === 'number' && Number.isFinite(value) && /^-?\d+$/.test(text)) {
      text += '.0';
    }
    parts.push(`${JSON.stringify(key)}: ${text}`);
  }
  return `{${parts.join(', ')}}`;
}

// PlugError: the code of every reply and event, with what it means.
export const PLUG_ERRORS = Object.freeze({
  0: 'success',
  1: 'the operation failed (a library call or an internal step failed)',
  2: 'a required value is missing or empty',
  3: 'out of memory',
  4: 'busy: recording, or an operation of the same kind is still running',
  5: 'malformed request (not JSON, unknown command, or a missing or mistyped argument)',
  7: 'the folder does not exist or could not be created',
  8: 'not initialised: ID_Initialize has not succeeded',
  9: 'already initialised',
  10: 'not supported by this camera or device',
  11: 'camera index other than 0 or 1',
  12: 'already open or running',
  13: 'no camera or device found',
  14: 'the device is not open',
  15: 'the device refused to open',
  16: 'width and height are not in the resolution list',
  17: 'colour mode outside 0 to 6',
  18: 'file format not supported',
  19: 'the camera is not ready for another capture yet',
  20: 'TIFF compression not one of 1, 4, 5, 7',
  21: 'quality outside 0 to 100',
  22: 'angle not 0, 90, 180 or 270',
  23: 'process type outside 0 to 7',
  24: 'watermark list error (full)',
  25: 'watermark list error',
  26: 'watermark type neither 0 nor 1',
  27: 'the recording file is not .mp4',
  28: 'recording could not start',
  29: 'OCR job failed',
  30: 'paperwork type outside 0 to 3',
  31: 'OCR job failed',
  32: 'the file-name prefix holds a forbidden character',
  33: 'file not found or cannot be opened',
  34: 'paper outside 0 to 2',
  35: 'direction neither 0 nor 1',
  36: 'image processing or composition failed',
  37: 'image conversion failed',
  38: 'Base64 text empty',
  39: 'fingerprint comparison failed',
  40: 'image processing failed',
  41: 'the request queue could not be created',
  42: 'the request worker could not be started',
  43: 'a text could not be converted between UTF-8 and UTF-16',
  44: 'file size unreadable or file empty',
  45: 'card reader error: the card reader could not be opened',
  46: 'card reader error: no card found',
  47: 'card reader error: the card could not be read',
  48: 'PIN pad entry cancelled',
  49: 'crop rectangle invalid',
  50: 'no preview frame has been received yet from that camera',
  51: 'OCR job failed',
  52: 'social-security card error: no PSAM card detected',
  53: 'social-security card error: the PSAM card key level is not enough',
  54: 'social-security card error: the PSAM card does not support the algorithm',
  55: 'social-security card error: the PSAM card has no key for this card',
  56: 'face match type not 1 or 2',
  57: 'face threshold outside 0 to 100',
  58: 'Base64 decoding failed',
  59: 'a JPEG could not be decoded',
  60: 'face matching failed', 61: 'face matching failed', 62: 'face matching failed',
  63: 'region outside 0 to 100 percent or empty',
  64: 'scan-wide value not 1 or 2',
  65: 'no signature image',
  66: 'pen option refused', 67: 'pen option refused', 68: 'pen option refused', 69: 'pen option refused',
  70: 'barcode reading could not start',
  71: 'barcode source flag neither 1 nor 2',
  72: 'barcode reading failed',
  73: 'no barcode reading is running',
  76: 'OCR job failed', 77: 'OCR job failed',
  78: 'paper size mode outside 0 to 7',
  79: 'file larger than 10485759 bytes',
  80: 'value out of range',
  81: 'JPEG size priority not 1 or 2',
  82: 'no camera is recording',
});

export function errorMeaning(code) {
  return PLUG_ERRORS[code] ?? 'unknown error';
}

const COMMAND_NAMES = Object.fromEntries(Object.entries(COMMANDS).map(([name, id]) => [id, name]));

// A failed command (kind 'plug', with the PlugError code), or a command that
// got no reply (kind 'closed', 'timeout', 'offline'). A command that would
// fail the service's check is refused before it is sent, as kind 'plug' with
// code 5 and no reply; detail says why.
export class VelmError extends Error {
  constructor(kind, command, code, reply, detail) {
    const name = COMMAND_NAMES[command] ?? `command ${command}`;
    const text = kind === 'plug' ? `error ${code}: ${errorMeaning(code)}`
      : kind === 'closed' ? 'the connection closed before the reply'
      : kind === 'timeout' ? 'no reply in time'
      : 'not connected to the service';
    super(`${name}: ${text}${detail ? ` (${detail})` : ''}`);
    this.name = 'VelmError';
    this.kind = kind;
    this.command = command;
    this.code = code;
    this.meaning = kind === 'plug' ? errorMeaning(code) : text;
    this.reply = reply;
    this.detail = detail;
  }
}

// Removes members whose value is the text "null", in objects and arrays alike.
export function withoutNull(value) {
  if (Array.isArray(value)) return value.filter((v) => v !== 'null').map(withoutNull);
  if (value && typeof value === 'object') {
    const out = {};
    for (const [key, member] of Object.entries(value)) {
      if (member !== 'null') out[key] = withoutNull(member);
    }
    return out;
  }
  return value;
}

const LOOPBACK = /^(localhost|127\.0\.0\.1|\[::1\])$/i;

// Connection states reported through onState.
export const STATE = Object.freeze({
  CONNECTING: 'connecting', OPEN: 'open', CLOSED: 'closed', REFUSED: 'refused', UNREACHABLE: 'unreachable',
});

export class VelmClient {
  // options: url (command endpoint), previewPorts ([9999, 10001]), reconnect (true),
  // timeout (ms per command, 30000), WebSocket (the constructor to use).
  constructor(options = {}) {
    this.url = options.url ?? 'ws://127.0.0.1:25014/';
    this.previewPorts = options.previewPorts ?? [9999, 10001];
    this.reconnect = options.reconnect ?? true;
    this.timeout = options.timeout ?? 30000;
    this.WebSocket = options.WebSocket ?? globalThis.WebSocket;
    this.state = STATE.CLOSED;
    this.reason = '';
    this._ws = null;
    this._pending = [];            // commands in the order sent; replies come in that order
    this._events = new Map();      // event id -> Set of handlers
    this._stateHandlers = new Set();
    this._messageHandlers = new Set();
    this._retry = 0;
    this._retryTimer = null;
    this._wanted = false;
  }

  // Opens the command connection; resolves once it is open. With reconnect
  // on, a refused or lost connection is tried again (the promise waits).
  connect() {
    this._wanted = true;
    if (this.state === STATE.OPEN) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const off = this.onState((state) => {
        if (state === STATE.OPEN) { off(); resolve(); }
        else if (!this.reconnect && state !== STATE.CONNECTING) { off(); reject(new Error(this.reason)); }
      });
      if (!this._ws && !this._retryTimer) this._open();
    });
  }

  // Closes for good: no reconnect; pending commands are rejected.
  close() {
    this._wanted = false;
    clearTimeout(this._retryTimer);
    this._retryTimer = null;
    if (this._ws) this._ws.close();
  }

  // Sends a command by name or id; resolves with the reply members (the
  // "null" texts removed), rejects with a VelmError. A command the service's
  // check would refuse is not sent: it rejects at once with code 5.
  command(command, args = {}) {
    const id = typeof command === 'number' ? command : COMMANDS[command];
    if (id === undefined) return Promise.reject(new Error(`unknown command ${command}`));
    const refused = checkCommand(id, args);
    if (refused) return Promise.reject(new VelmError('plug', id, 5, undefined, refused));
    return this._send(id, encodeCommand(id, args), { raw: false, passes: true });
  }

  // Sends a text as it stands (a hand-written request). Its reply settles the
  // promise like any other; a request the service cannot check answers error 5.
  sendRaw(text) {
    const passes = checkRequestText(text) === null;
    let id = 0;
    try {
      const parsed = JSON.parse(text);
      if (Number.isInteger(parsed?.id)) id = parsed.id;
    } catch { /* not JSON: the service answers it with error 5 */ }
    return this._send(id, text, { raw: true, passes });
  }

  // Subscribes to an event id; returns the function that unsubscribes.
  onEvent(id, handler) {
    if (!this._events.has(id)) this._events.set(id, new Set());
    this._events.get(id).add(handler);
    return () => this._events.get(id)?.delete(handler);
  }

  // Every message received (replies and events), after "null" removal.
  onMessage(handler) {
    this._messageHandlers.add(handler);
    return () => this._messageHandlers.delete(handler);
  }

  // Connection state changes: handler(state, reason).
  onState(handler) {
    this._stateHandlers.add(handler);
    return () => this._stateHandlers.delete(handler);
  }

  // Live preview of a camera (0 or 1) into an <img> or a <canvas>. Returns
  // { stop(), frames, onFrame(handler) }; reconnects like the command channel.
  preview(index, target, options = {}) {
    const port = options.port ?? this.previewPorts[index];
    const url = new URL(this.url);
    url.port = String(port);
    return new PreviewStream(url.toString(), target, this.WebSocket, options.reconnect ?? this.reconnect);
  }

  // kind: raw (a hand-written request) and passes (whether it passes the
  // service's check, as far as the client can tell).
  _send(id, text, kind) {
    if (!this._ws || this.state !== STATE.OPEN) {
      return Promise.reject(new VelmError('offline', id));
    }
    return new Promise((resolve, reject) => {
      const entry = { id, ...kind, resolve, reject, timer: null };
      entry.timer = setTimeout(() => {
        const at = this._pending.indexOf(entry);
        if (at >= 0) this._pending.splice(at, 1);
        reject(new VelmError('timeout', id));
      }, this.timeout);
      this._pending.push(entry);
      this._ws.send(text);
    });
  }

  // A reply with id 0 comes at once, ahead of replies still on the service's
  // worker, so it cannot belong to just the oldest request waiting. Error 5
  // (or 2) is a request that failed the check: only a hand-written one can,
  // commands being checked before they are sent; the oldest of those the
  // client's own check refuses, else the oldest hand-written one. Error 3 is
  // a request that passed the check but could not be queued.
  _checkFailureOwner(error) {
    if (error === 3) return this._pending.findIndex((entry) => entry.passes);
    const refused = this._pending.findIndex((entry) => entry.raw && !entry.passes);
    return refused >= 0 ? refused : this._pending.findIndex((entry) => entry.raw);
  }

  // Replies come in the order the requests were sent, each with its id + 1;
  // a request that fails the check gets none of those.
  _replyOwner(replyId) {
    const expected = this._pending.findIndex((entry) => entry.passes && entry.id + 1 === replyId);
    return expected >= 0 ? expected : this._pending.findIndex((entry) => entry.id + 1 === replyId);
  }

  _setState(state, reason = '') {
    this.state = state;
    this.reason = reason;
    for (const handler of [...this._stateHandlers]) handler(state, reason);
  }

  _open() {
    this._setState(STATE.CONNECTING);
    let ws;
    try {
      ws = new this.WebSocket(this.url);
    } catch (error) {
      this._setState(STATE.UNREACHABLE, String(error.message ?? error));
      return;
    }
    this._ws = ws;
    let opened = false;
    ws.onopen = () => { opened = true; this._retry = 0; this._setState(STATE.OPEN); };
    ws.onmessage = (message) => this._receive(message.data);
    ws.onclose = async () => {
      this._ws = null;
      this._failPending();
      if (opened) {
        this._setState(STATE.CLOSED, 'the connection to the service was lost');
      } else {
        const [state, reason] = await this._whyRefused();
        this._setState(state, reason);
      }
      this._scheduleRetry();
    };
  }

  // A WebSocket refused at the handshake looks like one that found nobody;
  // a plain HTTP request to the same port tells the two apart.
  async _whyRefused() {
    const http = new URL(this.url);
    http.protocol = http.protocol === 'wss:' ? 'https:' : 'http:';
    try {
      await fetch(http.toString(), { mode: 'no-cors', cache: 'no-store' });
    } catch {
      return [STATE.UNREACHABLE, `the service does not answer at ${this.url} (is it running?)`];
    }
    const here = globalThis.location;
    const loopbackPage = here && /^https?:$/.test(here.protocol) && LOOPBACK.test(here.hostname);
    return [STATE.REFUSED, loopbackPage
      ? 'the service is in use by another page or tab (one page at a time); close it and this page connects'
      : `the service refused this page: it is in use by another page, or this page's origin (${here?.origin}) is not allowed`];
  }

  _scheduleRetry() {
    if (!this._wanted || !this.reconnect) return;
    const delay = Math.min(500 * 2 ** this._retry, 5000);
    this._retry += 1;
    this._retryTimer = setTimeout(() => { this._retryTimer = null; this._open(); }, delay);
  }

  _failPending() {
    const pending = this._pending;
    this._pending = [];
    for (const entry of pending) {
      clearTimeout(entry.timer);
      entry.reject(new VelmError('closed', entry.id));
    }
  }

  _receive(data) {
    let message;
    try {
      message = withoutNull(JSON.parse(data));
    } catch {
      // Card events carry card texts as they come; one that breaks the JSON
      // still reaches its subscribers, marked unreadable, so no one waits for it.
      const id = /^\s*\{\s*"id"\s*:\s*(\d+)/.exec(String(data))?.[1];
      if (id === undefined || !EVENT_IDS.has(Number(id))) return;
      message = { id: Number(id), unreadable: String(data) };
    }
    for (const handler of [...this._messageHandlers]) handler(message);
    if (EVENT_IDS.has(message.id)) {
      for (const handler of [...(this._events.get(message.id) ?? [])]) handler(message);
      return;
    }
    const at = message.id === 0 ? this._checkFailureOwner(message.error) : this._replyOwner(message.id);
    if (at < 0) return;
    const [entry] = this._pending.splice(at, 1);
    clearTimeout(entry.timer);
    if (message.error === 0) entry.resolve(message);
    else entry.reject(new VelmError('plug', entry.id, message.error, message));
  }
}

// One preview port: every message is a Base64 JPEG frame.
class PreviewStream {
  constructor(url, target, WebSocketClass, reconnect) {
    this.url = url;
    this.target = target;
    this.frames = 0;
    this._WebSocket = WebSocketClass;
    this._reconnect = reconnect;
    this._handlers = new Set();
    this._stopped = false;
    this._drawing = false;
    this._open();
  }

  onFrame(handler) {
    this._handlers.add(handler);
    return () => this._handlers.delete(handler);
  }

  stop() {
    this._stopped = true;
    clearTimeout(this._timer);
    if (this._ws) this._ws.close();
  }

  _open() {
    const ws = new this._WebSocket(this.url);
    this._ws = ws;
    ws.onmessage = (message) => this._show(message.data);
    ws.onclose = () => {
      this._ws = null;
      if (!this._stopped && this._reconnect) this._timer = setTimeout(() => this._open(), 1000);
    };
  }

  async _show(base64) {
    if (typeof base64 !== 'string') return;
    const src = `data:image/jpeg;base64,${base64}`;
    if (typeof HTMLCanvasElement !== 'undefined' && this.target instanceof HTMLCanvasElement) {
      if (this._drawing) return;  // drop a frame rather than queue them
      this._drawing = true;
      try {
        const image = new Image();
        image.src = src;
        await image.decode();
        this.target.width = image.naturalWidth;
        this.target.height = image.naturalHeight;
        this.target.getContext('2d').drawImage(image, 0, 0);
      } catch {
        return;  // a frame that does not decode is skipped
      } finally {
        this._drawing = false;
      }
    } else if (this.target) {
      this.target.src = src;
    }
    this.frames += 1;
    for (const handler of [...this._handlers]) handler(src, this.frames);
  }
}
