// The demo page: cameras with live previews and document outlines, captures,
// the ID card, barcodes, OCR, file tools and a log of everything the service says.
//
// Query parameters (all optional): service=ws://host:port/ (the command
// endpoint; default: the server this page came from, else 127.0.0.1:25014),
// preview=PORT0,PORT1 (default 9999,10001).

import { VelmClient, VelmError, EVENTS, STATE, errorMeaning } from './velm.js';
import { t, applyLanguage, setLanguage, currentLanguage } from './i18n.js';

const $ = (selector, root = document) => root.querySelector(selector);
const $$ = (selector, root = document) => [...root.querySelectorAll(selector)];

const params = new URLSearchParams(location.search);
const servedByService = /^https?:$/.test(location.protocol) && location.port !== '';
const serviceUrl = params.get('service')
  ?? (servedByService ? `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/` : 'ws://127.0.0.1:25014/');
const previewPorts = (params.get('preview') ?? '9999,10001').split(',').map(Number);

const velm = new VelmClient({ url: serviceUrl, previewPorts });
const cameras = $$('.camera').map((root) => ({
  index: Number(root.dataset.index), root, open: false, preview: null, outlines: [],
}));
let initialised = false;
let captureWaiter = null;
let cardWaiter = null;
let lastCardPhoto = null;  // the Base64 JPEG of the last ID card read
let barcodeWaiter = null;
let ocrWaiter = null;
// The last capture's first output: a file path, or Base64 JPEG text.
let lastCapture = null;

// ---- log ------------------------------------------------------------------

function shorten(value) {
  return JSON.stringify(value, (key, member) =>
    typeof member === 'string' && member.length > 80 ? `${member.slice(0, 40)}…(${member.length})` : member);
}

function log(direction, text, kind = '') {
  const item = document.createElement('li');
  item.className = kind;
  item.dataset.direction = direction;
  const time = new Date().toTimeString().slice(0, 8);
  item.textContent = `${time} ${direction} ${text}`;
  const list = $('#log');
  list.prepend(item);
  while (list.children.length > 300) list.lastChild.remove();
}

velm.onMessage((message) => {
  const event = Object.values(EVENTS).includes(message.id);
  log(event ? '⇐' : '←', shorten(message), message.error ? 'bad' : event ? 'event' : '');
});

// A command with its request logged; failures are logged and rethrown.
async function run(name, args = {}) {
  log('→', `${name} ${shorten(args)}`);
  try {
    return await velm.command(name, args);
  } catch (error) {
    log('✗', error.message, 'bad');
    throw error;
  }
}

function describe(error) {
  if (error instanceof VelmError && error.kind === 'plug') {
    return `${t('error')} ${error.code}: ${error.meaning} (${error.message.split(':')[0]})`;
  }
  return error.message ?? String(error);
}

function showError(box, error) {
  const element = typeof box === 'string' ? $(box) : box;
  if (!error) {
    element.hidden = true;
    element.textContent = '';
    return;
  }
  element.hidden = false;
  element.textContent = typeof error === 'string' ? error : describe(error);
}

// ---- connection and session ------------------------------------------------

function notice(text) {
  const box = $('#notice');
  box.hidden = !text;
  box.textContent = text ?? '';
}

function setInitialised(on) {
  initialised = on;
  document.body.dataset.session = on ? 'initialised' : 'none';
}

velm.onState((state, reason) => {
  const badge = $('#connection');
  badge.dataset.state = state;
  badge.dataset.i18n = `state.${state}`;
  badge.textContent = t(`state.${state}`);
  notice(state === STATE.OPEN || state === STATE.CONNECTING ? '' : reason);
  if (state === STATE.OPEN) {
    run('ID_GetVersion').then((reply) => { $('#session').textContent = `v${reply.version}`; }).catch(() => {});
  } else if (state !== STATE.CONNECTING) {
    // The service de-initialises when the page's connection ends.
    setInitialised(false);
    for (const camera of cameras) setCameraOpen(camera, false);
  }
});

$('#initialise').addEventListener('click', async () => {
  try {
    await run('ID_Initialize');
  } catch (error) {
    if (!(error instanceof VelmError && error.code === 9)) { notice(describe(error)); return; }
  }
  setInitialised(true);
  notice('');
  try {
    const { model } = await run('ID_GetDeviceModel');
    $('#session').textContent = model ?? '';
  } catch { /* no camera: the model stays blank */ }
});

$('#deinitialise').addEventListener('click', async () => {
  await run('ID_Deinitialize').catch((error) => notice(describe(error)));
  setInitialised(false);
  for (const camera of cameras) setCameraOpen(camera, false);
});

// ---- cameras ----------------------------------------------------------------

function role(camera, name) {
  return $(`[data-role="${name}"]`, camera.root);
}

function setCameraOpen(camera, open) {
  camera.open = open;
  camera.root.classList.toggle('open', open);
  role(camera, 'previewSize').disabled = open;
  if (!open) {
    camera.outlines = [];
    drawOutlines(camera);
    const view = role(camera, 'preview');
    if (view instanceof HTMLCanvasElement) view.getContext('2d').clearRect(0, 0, view.width, view.height);
    else view.removeAttribute('src');
    camera.root.classList.remove('live');
  }
}

function startPreview(camera) {
  camera.preview = velm.preview(camera.index, role(camera, 'preview'));
  camera.preview.onFrame((src, count) => {
    camera.root.classList.add('live');
    role(camera, 'frames').textContent = `${count} ${t('frames')}`;
  });
}

async function openCamera(camera) {
  const [width, height] = role(camera, 'previewSize').value.split('*').map(Number);
  try {
    await run('ID_Preview_Resolution', { index: camera.index, width, height });
    await run('ID_OpenDevice', { index: camera.index });
    setCameraOpen(camera, true);
    const { list } = await run('ID_GetResolutionList', { index: camera.index });
    const select = role(camera, 'resolution');
    select.replaceChildren(...(list ?? []).map((entry) => new Option(entry, entry)));
    notice('');
  } catch (error) {
    notice(describe(error));
  }
}

async function closeCamera(camera) {
  try {
    await run('ID_CloseDevice', { index: camera.index });
  } catch (error) {
    notice(describe(error));
  }
  setCameraOpen(camera, false);
}

function drawOutlines(camera) {
  const canvas = role(camera, 'outline');
  const image = role(camera, 'preview');
  canvas.width = image.clientWidth || canvas.clientWidth;
  canvas.height = image.clientHeight || canvas.clientHeight;
  const context = canvas.getContext('2d');
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.strokeStyle = '#19d14b';
  context.lineWidth = 3;
  for (const q of camera.outlines) {
    context.beginPath();
    context.moveTo(q.x1 * canvas.width, q.y1 * canvas.height);
    context.lineTo(q.x2 * canvas.width, q.y2 * canvas.height);
    context.lineTo(q.x3 * canvas.width, q.y3 * canvas.height);
    context.lineTo(q.x4 * canvas.width, q.y4 * canvas.height);
    context.closePath();
    context.stroke();
  }
  canvas.dataset.count = String(camera.outlines.length);
}

function showOutlines(quads) {
  const camera = cameras[0];
  camera.outlines = quads;
  camera.outlinesAt = Date.now();
  drawOutlines(camera);
}

velm.onEvent(EVENTS.DOCUMENT_CORNERS, (event) => showOutlines([event]));
velm.onEvent(EVENTS.OBJECT_REGIONS, (event) => showOutlines(event.regions ?? []));
velm.onEvent(EVENTS.DEVICE_REMOVED, (event) => {
  const camera = cameras[event.index];
  if (camera) setCameraOpen(camera, false);
  notice(`${t(`camera${event.index}`)}: removed`);
});
// An outline no longer reported (the document was taken away) fades out.
setInterval(() => {
  const camera = cameras[0];
  if (camera.outlines.length && Date.now() - camera.outlinesAt > 2000) {
    camera.outlines = [];
    drawOutlines(camera);
  }
}, 500);

async function setProcessType(index, type) {
  const name = index === 0 ? 'ID_SetProcessType' : 'ID_SetProcessType2';
  await run(name, { type, left: 0, top: 0, right: 0, bottom: 0 });
  if (index === 0) {
    const select = role(cameras[0], 'processType');
    if ([...select.options].some((option) => Number(option.value) === type)) select.value = String(type);
    if (type !== 2 && type !== 7) showOutlines([]);
  }
}

for (const camera of cameras) {
  role(camera, 'open').addEventListener('click', () => openCamera(camera));
  role(camera, 'close').addEventListener('click', () => closeCamera(camera));
  role(camera, 'resolution').addEventListener('change', (e) => {
    const [width, height] = e.target.value.split('*').map(Number);
    run('ID_SetResolution', { index: camera.index, width, height }).catch((error) => notice(describe(error)));
  });
  role(camera, 'processType')?.addEventListener('change', (e) =>
    setProcessType(camera.index, Number(e.target.value)).catch((error) => notice(describe(error))));
  role(camera, 'brightness')?.addEventListener('change', (e) =>
    run('ID_SetBrightness', { value: Number(e.target.value) }).catch((error) => notice(describe(error))));
  role(camera, 'contrast')?.addEventListener('change', (e) =>
    run('ID_SetContrast', { value: Number(e.target.value) }).catch((error) => notice(describe(error))));
  startPreview(camera);
}

// ---- capture ----------------------------------------------------------------

const MIME = { jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png', bmp: 'image/bmp' };

function extension(path) {
  const dot = path.lastIndexOf('.');
  return dot < 0 ? '' : path.slice(dot + 1).toLowerCase();
}

function thumbnail({ src, label, barcode, error }) {
  const tile = document.createElement('figure');
  tile.className = error ? 'thumb bad' : 'thumb';
  if (src) {
    const image = document.createElement('img');
    image.src = src;
    image.alt = label;
    tile.append(image);
  } else {
    const box = document.createElement('div');
    box.className = 'file-kind';
    box.textContent = error ? '✗' : extension(label).toUpperCase() || '?';
    tile.append(box);
  }
  const caption = document.createElement('figcaption');
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = error ?? label.slice(label.lastIndexOf('/') + 1);
  name.title = label;
  caption.append(name);
  if (barcode !== undefined) {
    const code = document.createElement('span');
    code.className = 'barcode';
    code.dataset.role = 'barcode';
    code.textContent = barcode ? `${t('cap.barcodeText')}: ${barcode}` : t('cap.noBarcode');
    caption.append(code);
  }
  tile.append(caption);
  $('#results').prepend(tile);
  return tile;
}

function waitFor(kind, timeoutMs) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no result from the service in time')), timeoutMs);
    const waiter = { resolve: (v) => { clearTimeout(timer); resolve(v); }, reject };
    if (kind === 'capture') captureWaiter = waiter;
    else if (kind === 'barcode') barcodeWaiter = waiter;
    else if (kind === 'ocr') ocrWaiter = waiter;
    else cardWaiter = waiter;
  });
}

for (const id of [EVENTS.GRAB_IMAGE, EVENTS.GRAB_BASE64]) {
  velm.onEvent(id, (event) => { captureWaiter?.resolve(event); captureWaiter = null; });
}

async function applyWatermark(index, text) {
  await run('ID_Watermark_Clear', { index, type: 0 });
  if (!text) return;
  await run('ID_Watermark_Add', {
    index, type: 0, pos: 3, size: 30, angle: 0, ts: 0, format: 0, text,
    red: 255, green: 0, blue: 0, alpha: 200,
  });
}

async function showCaptureResult(event, base64Mode) {
  const barcode = event.barcode ?? '';
  if (event.error) {
    thumbnail({ label: '', barcode, error: `${t('error')} ${event.error}: ${errorMeaning(event.error)}` });
    return;
  }
  for (let n = 1; n <= 10; n += 1) {
    const value = event[base64Mode ? `b64${n}` : `file${n}`];
    if (!value) continue;
    if (n === 1) lastCapture = { base64: base64Mode, value };
    if (base64Mode) {
      thumbnail({ src: `data:image/jpeg;base64,${value}`, label: `Base64 ${n} (${value.length})`, barcode });
      continue;
    }
    const mime = MIME[extension(value)];
    let src;
    if (mime) {
      try {
        const reply = await run('ID_GetFileBase64', { file: value });
        src = `data:${mime};base64,${reply.base64}`;
      } catch (error) {
        thumbnail({ label: value, barcode, error: describe(error) });
        continue;
      }
    }
    thumbnail({ src, label: value, barcode });
    $('#upload-form').elements.file.value = value;  // the upload box offers the last capture
  }
}

$('#capture-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  const form = new FormData(e.target);
  const index = Number(form.get('index'));
  const base64Mode = form.get('output') === 'base64';
  const flags = {
    dpi: Number(form.get('dpi')), color: Number(form.get('color')), round: 0,
    adjust: form.get('adjust') ? 1 : 0, bcr: form.get('bcr') ? 1 : 0, bpd: 0,
    quality: Number(form.get('quality')),
  };
  const button = $('#capture');
  button.disabled = true;
  showError('#capture-error', null);
  try {
    await run(index === 0 ? 'ID_SetAngle' : 'ID_SetAngle2', { angle: Number(form.get('angle')) });
    await setProcessType(index, Number(form.get('processType')));
    await applyWatermark(index, String(form.get('watermark') ?? '').trim());
    const result = waitFor('capture', 60000);
    if (base64Mode) {
      await run('ID_GrabBase64', { index, ...flags });
    } else {
      const folder = String(form.get('folder')).replace(/\/+$/, '');
      await run('ID_CreateFolder', { folder });
      const stamp = new Date().toISOString().replace(/[-:T]/g, '').slice(0, 14);
      const file = `${folder}/scan-${stamp}-${Math.floor(Math.random() * 1000)}.${form.get('format')}`;
      await run('ID_GrabImage', { index, file, ...flags, compress: Number(form.get('compress')) });
    }
    await showCaptureResult(await result, base64Mode);
  } catch (error) {
    captureWaiter = null;
    showError('#capture-error', error);
  } finally {
    button.disabled = false;
  }
});

// ---- ID card ------------------------------------------------------------------

const CARD_FIELDS = ['name', 'sex', 'nation', 'birthday', 'address', 'cardno', 'agency', 'startdate', 'enddate'];

velm.onEvent(EVENTS.ID_CARD, (event) => { cardWaiter?.resolve(event); cardWaiter = null; });

function cardEventError(event) {
  if (event.unreadable !== undefined) return `${t('error')}: the card event could not be read (${shorten(event.unreadable)})`;
  return event.error ? `${t('error')} ${event.error}: ${errorMeaning(event.error)} (${EVENTS.ID_CARD})` : null;
}

async function readCard() {
  showError('#card-error', null);
  $('#card-fields').replaceChildren();
  $('#card-photo').hidden = true;
  const result = waitFor('card', 60000);
  await run('ID_GetIDCardOption');
  showError('#card-error', t('card.waiting'));
  const event = await result;
  const failure = cardEventError(event);
  showError('#card-error', failure);
  if (failure) return;
  const rows = CARD_FIELDS.filter((key) => event[key] !== undefined).map((key) => {
    const row = document.createElement('tr');
    const head = document.createElement('th');
    head.dataset.i18n = `field.${key}`;
    head.textContent = t(`field.${key}`);
    const value = document.createElement('td');
    value.dataset.field = key;
    value.textContent = event[key];
    row.append(head, value);
    return row;
  });
  $('#card-fields').replaceChildren(...rows);
  if (event.header) {
    lastCardPhoto = event.header;
    $('#card-photo').src = `data:image/jpeg;base64,${event.header}`;
    $('#card-photo').hidden = false;
  }
}

async function composeCard(form) {
  showError('#card-error', null);
  $('#card-composed').hidden = true;
  const image = String(form.get('image'));
  const result = waitFor('card', 60000);
  await run('ID_GetIDCardImage', { image, paper: Number(form.get('paper')), dir: Number(form.get('dir')) });
  showError('#card-error', t('card.waiting'));
  const event = await result;
  const failure = cardEventError(event);
  showError('#card-error', failure);
  if (failure) return;
  const reply = await run('ID_GetFileBase64', { file: event.image ?? image });
  $('#card-composed').src = `data:${MIME[extension(image)] ?? 'image/jpeg'};base64,${reply.base64}`;
  $('#card-composed').hidden = false;
}

$('#read-card').addEventListener('click', () => readCard().catch((error) => {
  cardWaiter = null;
  showError('#card-error', error);
}));
$('#compose-form').addEventListener('submit', (e) => {
  e.preventDefault();
  composeCard(new FormData(e.target)).catch((error) => {
    cardWaiter = null;
    showError('#card-error', error);
  });
});

// ---- barcode ----------------------------------------------------------------------

const BARCODE_TYPES = {
  1: 'QR Code', 2: 'Micro QR Code', 3: 'Data Matrix', 4: 'PDF417', 5: 'Aztec', 6: 'Code 128', 7: 'Code 39',
  8: 'Code 93', 9: 'Codabar', 10: 'EAN-13', 11: 'EAN-8', 12: 'UPC-A', 13: 'UPC-E', 14: 'ITF', 15: 'DataBar',
  16: 'DataBar Expanded', 17: 'MaxiCode',
};

velm.onEvent(EVENTS.BARCODE, (event) => { barcodeWaiter?.resolve(event); barcodeWaiter = null; });

function barcodeResult(text, bad = false) {
  const box = $('#barcode-result');
  box.className = bad ? 'result bad' : 'result';
  box.textContent = text;
}

function fileAsBase64(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).replace(/^data:[^,]*,/, ''));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

// What ID_BCR_Start reads: flag 1 with Base64 image data, flag 2 with a path.
async function barcodeContent(form, upload) {
  switch (form.get('source')) {
    case 'file':
      return { flag: 2, content: String(form.get('file')).trim() };
    case 'upload':
      if (!upload) throw new Error(t('bcr.noUpload'));
      return { flag: 1, content: await fileAsBase64(upload) };
    default:
      if (!lastCapture) throw new Error(t('bcr.noCapture'));
      return { flag: lastCapture.base64 ? 1 : 2, content: lastCapture.value };
  }
}

async function readBarcode(formElement) {
  const form = new FormData(formElement);
  showError('#barcode-error', null);
  barcodeResult('');
  const source = await barcodeContent(form, formElement.elements.upload.files[0]);
  const region = Object.fromEntries(['left', 'top', 'right', 'bottom'].map((edge) => [edge, Number(form.get(edge))]));
  const result = waitFor('barcode', 10 * 60000);
  await run('ID_BCR_Start', { freq: Number(form.get('freq')), ...region, ...source });
  barcodeResult(t('bcr.reading'));
  const event = await result;
  if (event.error) {
    barcodeResult(`${t('error')} ${event.error}: ${errorMeaning(event.error)}`, true);
  } else if (!event.type) {
    barcodeResult(t('bcr.none'));
  } else {
    barcodeResult(`${BARCODE_TYPES[event.type] ?? event.type}: ${event.text}`);
  }
}

$('#barcode-form').addEventListener('submit', (e) => {
  e.preventDefault();
  readBarcode(e.target).catch((error) => {
    barcodeWaiter = null;
    barcodeResult('');
    showError('#barcode-error', error);
  });
});

$('#barcode-stop').addEventListener('click', async () => {
  try {
    await run('ID_BCR_Stop');
    barcodeWaiter?.reject(new Error(t('bcr.stopped')));
  } catch (error) {
    showError('#barcode-error', error);
  }
});

// ---- OCR --------------------------------------------------------------------------

const OCR_TYPES = {
  txt: 'text/plain;charset=utf-8', pdf: 'application/pdf', rtf: 'application/rtf',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', xls: 'application/vnd.ms-excel',
};

velm.onEvent(EVENTS.OCR, (event) => { ocrWaiter?.resolve(event); ocrWaiter = null; });

function ocrStatus(text, bad = false) {
  const box = $('#ocr-status');
  box.className = bad ? 'result bad' : 'result';
  box.textContent = text;
}

function fromBase64(text) {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

// The file to recognise: the last capture's, or the path given; null for a
// Base64 capture, which is recognised to text from its bytes.
function ocrImage(form) {
  if (form.get('source') === 'file') return String(form.get('file')).trim();
  if (!lastCapture) throw new Error(t('ocr.noCapture'));
  return lastCapture.base64 ? null : lastCapture.value;
}

// Waits for event 307, counting the seconds meanwhile.
async function ocrEnd(result) {
  const started = Date.now();
  const tick = () => ocrStatus(t('ocr.running').replace('{s}', Math.round((Date.now() - started) / 1000)));
  tick();
  const timer = setInterval(tick, 1000);
  try {
    return await result;
  } finally {
    clearInterval(timer);
  }
}

async function recognise(formElement) {
  const form = new FormData(formElement);
  showError('#ocr-error', null);
  ocrStatus('');
  $('#ocr-text').textContent = '';
  $('#ocr-open').hidden = true;
  const folder = String(form.get('folder')).trim().replace(/\/+$/, '');
  const format = String(form.get('format'));
  const image = ocrImage(form);
  const file = `${folder}/ocr-${Date.now()}.${format}`;
  const result = waitFor('ocr', 30 * 60000);
  if (image === null) {
    await run('ID_OCR_Text', { left: 0, top: 0, right: 100, bottom: 100, base64: lastCapture.value });
  } else {
    await run('ID_OCR_DocumentEx', {
      images: [{ file: image }], language: String(form.get('language')), psm: 1, quality: 80, file,
    });
  }
  const event = await ocrEnd(result);
  if (event.error) {
    ocrStatus(`${t('error')} ${event.error}: ${errorMeaning(event.error)}`, true);
    return;
  }
  if (image === null) {
    ocrStatus(t('ocr.done').replace('{file}', 'Base64'));
    $('#ocr-text').textContent = event.result;
    return;
  }
  ocrStatus(t('ocr.done').replace('{file}', event.result));
  const reply = await run('ID_GetFileBase64', { file: event.result });
  const bytes = fromBase64(reply.base64);
  if (format === 'txt') $('#ocr-text').textContent = new TextDecoder().decode(bytes);
  const link = $('#ocr-open');
  if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([bytes], { type: OCR_TYPES[format] }));
  link.download = file.split('/').pop();
  link.hidden = false;
}

$('#ocr-form').addEventListener('submit', (e) => {
  e.preventDefault();
  recognise(e.target).catch((error) => {
    ocrWaiter = null;
    ocrStatus('');
    showError('#ocr-error', error);
  });
});

// ---- file tools -------------------------------------------------------------------

function toolResult(text, bad = false) {
  const box = $('#tool-result');
  box.className = bad ? 'result bad' : 'result';
  box.textContent = text;
}

for (const form of $$('form.tool[data-command]')) {
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const args = Object.fromEntries(new FormData(form).entries());
    try {
      const reply = await run(form.dataset.command, args);
      if (reply.base64 !== undefined) {
        const bytes = Math.floor((reply.base64.length * 3) / 4);
        toolResult(`${t('done')}: ${bytes} ${t('bytes')}, ${reply.base64.slice(0, 60)}…`);
      } else {
        toolResult(t('done'));
      }
    } catch (error) {
      toolResult(describe(error), true);
    }
  });
}

$('#raw-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  const text = new FormData(e.target).get('text');
  log('→', String(text));
  try {
    toolResult(shorten(await velm.sendRaw(String(text))));
  } catch (error) {
    toolResult(describe(error), true);
  }
});

// ---- upload ----------------------------------------------------------------------
// One upload at a time: its end comes as event 305 with the server's answer
// or the failure's text.

function uploadStatus(text, bad = false) {
  const box = $('#upload-status');
  box.className = bad ? 'result bad' : 'result';
  box.textContent = text;
}

$('#upload-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  const args = Object.fromEntries(new FormData(e.target).entries());
  try {
    await run('ID_Http_Create', args);
    uploadStatus(t('upload.running'));
  } catch (error) {
    uploadStatus(describe(error), true);
  }
});

$('#upload-cancel').addEventListener('click', async () => {
  try {
    await run('ID_Http_Delete');
    uploadStatus(t('upload.cancelled'));
  } catch (error) {
    uploadStatus(describe(error), true);
  }
});

velm.onEvent(EVENTS.UPLOAD, (event) => {
  if (event.error === 0) uploadStatus(`${t('done')}: ${event.message}`);
  else uploadStatus(`${t('error')} ${event.error}: ${event.message}`, true);
});

// ---- recording -------------------------------------------------------------------
// The camera records itself (it needs no preview open); every further second
// comes as event 303 and shows as the elapsed time. A recording the service
// had to end (the disk full; the file is kept) ends with a 303 with an error.

function recordStatus(text, bad = false) {
  const box = $('#record-status');
  box.className = bad ? 'result bad' : 'result';
  box.textContent = text;
}

function elapsed(seconds) {
  const minutes = Math.floor(seconds / 60);
  return `${String(minutes).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;
}

$('#record-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  const form = e.target.elements;
  const args = {
    index: Number(form.index.value), width: Number(form.width.value), height: Number(form.height.value),
    file: form.file.value,
  };
  try {
    await run('ID_StartRecord', args);
    recordStatus(`${t('record.running')} ${elapsed(0)}`);
  } catch (error) {
    recordStatus(describe(error), true);
  }
});

$('#record-stop').addEventListener('click', async () => {
  try {
    await run('ID_StopRecord');
    recordStatus(`${t('record.saved')} ${$('#record-form').elements.file.value}`);
  } catch (error) {
    recordStatus(describe(error), true);
  }
});

velm.onEvent(EVENTS.RECORD, (event) => {
  if (event.error) {
    recordStatus(`${t('record.ended')} ${elapsed(event.sec)}: ${t('error')} ${event.error}: ${errorMeaning(event.error)}`, true);
    return;
  }
  recordStatus(`${t('record.running')} ${elapsed(event.sec)} (${event.size} B)`);
});

// ---- PIN pad ----------------------------------------------------------------------
// The pad keeps the PIN: the page sees a '*' for each digit, the keys that
// are not digits, and at the end the number of digits entered.

function pinMask(form) {
  const digits = Math.min(12, Math.max(4, Number(form.digits.value) || 6));
  const timeout = Math.min(255, Math.max(5, Number(form.timeout.value) || 30));
  return digits | (form.fkeys.checked ? 0x100 : 0) | (form.noecho.checked ? 0x200 : 0) | (timeout << 16);
}

function pinStatus(text, bad = false) {
  const box = $('#pin-status');
  box.className = bad ? 'result bad' : 'result';
  box.textContent = text;
}

let pinStars = '';
function showPinEntry(stars) {
  pinStars = stars;
  $('#pin-entry').textContent = stars;
}

velm.onEvent(EVENTS.PIN_KEY, (event) => {
  const key = String(event.key);
  const item = document.createElement('li');
  item.textContent = key;
  item.dataset.key = key;
  if (event.error) item.className = 'bad';
  $('#pin-keys').append(item);
  if (event.error) {
    pinStatus(`${t('error')} ${event.error}: ${errorMeaning(event.error)} (${t(`pin.end.${key}`)})`, true);
  } else if (key === '*') {
    showPinEntry(`${pinStars}*`);
  } else if (key === 'back') {
    showPinEntry(pinStars.slice(0, -1));
  } else if (key === 'clear') {
    showPinEntry('');
  } else if (key.startsWith('enter:')) {
    pinStatus(`${t('pin.entered')}: ${key.slice(6)}`);
  }
});

$('#pin-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  showError('#pin-error', null);
  $('#pin-keys').replaceChildren();
  showPinEntry('');
  pinStatus('');
  try {
    await run('ID_PK_OpenDevice', { mask: pinMask(e.target.elements) });
    pinStatus(t('pin.waiting'));
  } catch (error) {
    showError('#pin-error', error);
  }
});

$('#pin-close').addEventListener('click', async () => {
  try {
    await run('ID_PK_CloseDevice');
    pinStatus(t('pin.closed'));
  } catch (error) {
    showError('#pin-error', error);
  }
});

// ---- fingerprint -------------------------------------------------------------------
// Each press ends with its feature (event 324); the last two are compared.

const fingerFeatures = [];
let fingerPresses = 0;

function fingerStatus(text, bad = false) {
  const box = $('#finger-status');
  box.className = bad ? 'result bad' : 'result';
  box.textContent = text;
}

velm.onEvent(EVENTS.FINGERPRINT_IMAGE, (event) => {
  $('#finger-count').textContent = String(event.freq);
  if (event.error) {
    fingerStatus(`${t('error')} ${event.error}: ${errorMeaning(event.error)}`, true);
  } else if (event.base64 && event.base64 !== 'null') {
    $('#finger-image').src = `data:image/jpeg;base64,${event.base64}`;
  }
});

velm.onEvent(EVENTS.FINGERPRINT_FEATURE, (event) => {
  if (event.error || event.feature === 'null') {
    fingerStatus(`${t('error')} ${event.error}: ${errorMeaning(event.error)}`, true);
    return;
  }
  fingerFeatures.push(event.feature);
  if (fingerFeatures.length > 2) fingerFeatures.shift();
  $('#finger-verify').disabled = fingerFeatures.length < 2;
  fingerPresses += 1;
  fingerStatus(`${t('finger.feature')} ${fingerPresses} (${event.feature.length} ${t('finger.characters')})`);
});

$('#finger-open-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  showError('#finger-error', null);
  try {
    await run('ID_FP_OpenDevice', { no: Number(e.target.elements.no.value) });
    fingerFeatures.length = 0;
    fingerPresses = 0;
    $('#finger-verify').disabled = true;
    fingerStatus(t('finger.opened'));
  } catch (error) {
    showError('#finger-error', error);
  }
});

$('#finger-close').addEventListener('click', async () => {
  try {
    await run('ID_FP_CloseDevice');
    fingerStatus(t('finger.closed'));
  } catch (error) {
    showError('#finger-error', error);
  }
});

$('#finger-press-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  showError('#finger-error', null);
  const { image, file } = e.target.elements;
  try {
    if (image.value === 'none') await run('ID_FP_StartFeature');
    else await run('ID_FP_StartFeature_Image', { image: image.value === 'file' ? file.value : '' });
    $('#finger-count').textContent = '0';
    fingerStatus(t('finger.waiting'));
  } catch (error) {
    showError('#finger-error', error);
  }
});

$('#finger-stop').addEventListener('click', async () => {
  try {
    await run('ID_FP_StopFeature');
  } catch (error) {
    showError('#finger-error', error);
  }
});

$('#finger-verify').addEventListener('click', async () => {
  showError('#finger-error', null);
  try {
    const reply = await run('ID_FP_VerifyFeature', { feature1: fingerFeatures[0], feature2: fingerFeatures[1] });
    $('#finger-score').textContent = String(reply.similarity);
  } catch (error) {
    showError('#finger-error', error);
  }
});

// ---- face matching ----------------------------------------------------------------
// Camera 1's frames are compared with the reference face; each frame's face
// comes as event 67 and is framed on camera 1's preview, the end as 317.

const face = { running: false, frames: 0, faces: 0 };

function showFaceLive() {
  $('#face-live').textContent = face.running ? t('face.live').replace('{frames}', face.frames)
    .replace('{faces}', face.faces) : '';
}

function endFaceMatching() {
  face.running = false;
  showFaceLive();
  cameras[1].outlines = [];
  drawOutlines(cameras[1]);
}

velm.onEvent(EVENTS.FACE_RECT, (event) => {
  if (!face.running) return;
  const found = event.x2 > event.x1;
  face.frames += 1;
  face.faces += found ? 1 : 0;
  showFaceLive();
  cameras[1].outlines = found ? [event] : [];
  drawOutlines(cameras[1]);
});

velm.onEvent(EVENTS.FACE_MATCH, (event) => {
  const box = $('#face-result');
  box.dataset.faces = String(face.faces);
  endFaceMatching();
  box.textContent = event.error ? `${t('face.failed')}: ${t('error')} ${event.error}, ${errorMeaning(event.error)}`
    : t('face.matched');
  box.classList.toggle('bad', Boolean(event.error));
  box.dataset.error = String(event.error);
});

velm.onEvent(EVENTS.DEVICE_REMOVED, (event) => { if (event.index === 1) endFaceMatching(); });

$('#face-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  const form = new FormData(e.target);
  showError('#face-error', null);
  $('#face-result').textContent = '';
  delete $('#face-result').dataset.error;
  const fromCard = form.get('source') === 'card';
  if (fromCard && !lastCardPhoto) {
    showError('#face-error', t('face.noCard'));
    return;
  }
  const args = fromCard ? { type: 2, jpeg: lastCardPhoto } : { type: 1, jpeg: String(form.get('file')) };
  args.threshold = Number(form.get('threshold'));
  try {
    Object.assign(face, { running: true, frames: 0, faces: 0 });
    await run('ID_Create_Face_Match', args);
    showFaceLive();
  } catch (error) {
    face.running = false;
    showError('#face-error', error);
  }
});

$('#face-stop').addEventListener('click', async () => {
  showError('#face-error', null);
  try {
    await run('ID_Delete_Face_Match');
    endFaceMatching();
    $('#face-result').textContent = t('face.stopped');
  } catch (error) {
    showError('#face-error', error);
  }
});

// ---- page -------------------------------------------------------------------------

for (const tab of $$('.tabs button')) {
  tab.addEventListener('click', () => {
    for (const other of $$('.tabs button')) other.classList.toggle('active', other === tab);
    for (const panel of $$('.panel')) panel.hidden = panel.id !== `tab-${tab.dataset.tab}`;
  });
}

$('#clear-log').addEventListener('click', () => $('#log').replaceChildren());

function showLanguageButton() {
  $('#language').textContent = currentLanguage() === 'zh' ? 'English' : '中文';
}
$('#language').addEventListener('click', () => {
  setLanguage(currentLanguage() === 'zh' ? 'en' : 'zh');
  showLanguageButton();
});
applyLanguage();
showLanguageButton();

window.addEventListener('resize', () => cameras.forEach(drawOutlines));
velm.connect();
