// Labels of the demo page in English and Chinese. Elements carry their key
// in data-i18n; texts built by the script use t(key).

const TEXTS = {
  en: {
    title: 'VelmPlugin demo',
    'state.connecting': 'connecting…', 'state.open': 'connected', 'state.closed': 'not connected',
    'state.refused': 'refused', 'state.unreachable': 'service not found',
    initialise: 'Initialise', deinitialise: 'De-initialise',
    camera0: 'Camera 0 (document)', camera1: 'Camera 1 (second)', noPreview: 'no preview',
    previewSize: 'Preview size', open: 'Open', close: 'Close', resolution: 'Resolution',
    outline: 'Outline', 'outline.none': 'none', 'outline.document': 'document (2)', 'outline.objects': 'objects (7)',
    brightness: 'Brightness', contrast: 'Contrast', frames: 'frames',
    'tab.capture': 'Capture', 'tab.card': 'ID card', 'tab.barcode': 'Barcode', 'tab.files': 'Files',
    'tab.pin': 'PIN pad', 'pin.digits': 'Most digits', 'pin.timeout': 'Time-out (s)',
    'pin.fkeys': 'report F1 to F4', 'pin.noecho': "no '*' on the pad", 'pin.open': 'Start PIN entry',
    'pin.close': 'Cancel and close', 'pin.waiting': 'Type the PIN on the pad…', 'pin.closed': 'closed',
    'pin.entered': 'PIN entered, digits', 'pin.end.cancel': 'cancelled on the pad',
    'pin.end.timeout': 'the pad timed out', 'pin.end.unplugged': 'the pad was unplugged',
    'tab.finger': 'Fingerprint', 'finger.sensor': 'Sensor', 'finger.first': 'first of the model',
    'finger.second': 'second of the model', 'finger.open': 'Open', 'finger.close': 'Close',
    'finger.image': 'Image', 'finger.image.base64': 'shown here', 'finger.image.none': 'none',
    'finger.image.file': 'saved to a file', 'finger.file': 'File', 'finger.press': 'Take a press',
    'finger.stop': 'Stop', 'finger.verify': 'Compare the last two', 'finger.presses': 'Presses',
    'finger.score': 'Similarity', 'finger.opened': 'open', 'finger.closed': 'closed',
    'finger.waiting': 'Put a finger on the sensor…', 'finger.feature': 'feature of press',
    'finger.characters': 'characters',
    'tab.face': 'Face', 'face.source': 'Reference face', 'face.source.card': "the last ID card's photo",
    'face.source.file': 'an image file', 'face.file': 'Image file', 'face.threshold': 'Threshold (0 to 100)',
    'face.start': 'Start matching', 'face.stop': 'Stop', 'face.noCard': 'No ID card read yet: read a card first, or name a file.',
    'face.live': 'Matching… {frames} frames, a face in {faces}', 'face.matched': 'Matched: the same person',
    'face.stopped': 'stopped', 'face.failed': 'No match',
    'tab.ocr': 'OCR', 'ocr.source': 'Recognise', 'ocr.source.capture': 'the last capture',
    'ocr.source.file': 'a file path', 'ocr.file': 'File', 'ocr.format': 'To', 'ocr.format.txt': 'text',
    'ocr.format.pdf': 'searchable PDF', 'ocr.language': 'Language', 'ocr.folder': 'Save in',
    'ocr.run': 'Recognise', 'ocr.open': 'Open the result', 'ocr.running': 'Recognising… {s} s',
    'ocr.done': 'Done: {file}', 'ocr.noCapture': 'No capture yet: capture a page first, or name a file.',
    'bcr.source': 'Read from', 'bcr.source.capture': 'the last capture', 'bcr.source.file': 'a file path',
    'bcr.source.upload': 'an image chosen here', 'bcr.file': 'File', 'bcr.upload': 'Image',
    'bcr.left': 'Left %', 'bcr.top': 'Top %', 'bcr.right': 'Right %', 'bcr.bottom': 'Bottom %',
    'bcr.freq': 'Repeat every (ms, 0: once)', 'bcr.read': 'Read barcode', 'bcr.stop': 'Stop',
    'bcr.reading': 'Reading…', 'bcr.none': 'no barcode found', 'bcr.stopped': 'stopped',
    'bcr.noCapture': 'No capture yet: capture a page first, or read a file.',
    'bcr.noUpload': 'Choose an image first.',
    'cap.camera': 'Camera', 'cap.output': 'Output', 'cap.output.file': 'file', 'cap.output.base64': 'Base64 image',
    'cap.format': 'Format', 'cap.folder': 'Folder', 'cap.color': 'Colour mode', 'cap.process': 'Process type',
    'cap.dpi': 'DPI', 'cap.quality': 'Quality', 'cap.angle': 'Rotation', 'cap.compress': 'TIFF compression',
    'cap.barcode': 'read barcodes', 'cap.adjust': 'straighten text', 'cap.watermark': 'Watermark',
    'cap.go': 'Capture', 'cap.barcodeText': 'Barcode', 'cap.noBarcode': 'no barcode',
    'color.0': 'colour', 'color.1': 'grey', 'color.2': 'black and white', 'color.3': 'document enhance',
    'color.4': 'colour enhance', 'color.5': 'red stamp on black and white', 'color.6': 'negative',
    'process.0': 'whole image', 'process.2': 'document, flattened', 'process.3': 'every object',
    'process.4': 'document, straightened', 'process.5': 'largest object', 'process.6': 'ID card',
    'process.7': 'every object, flattened',
    'card.read': 'Read ID card', 'card.image': 'Card image file', 'card.paper': 'Layout',
    'card.paper.0': 'B5 page', 'card.paper.1': 'A4 page', 'card.paper.2': 'card sides only',
    'card.dir': 'Orientation', 'card.dir.0': 'landscape', 'card.dir.1': 'portrait',
    'card.compose': 'Compose card image', 'card.waiting': 'Place the card on the reader…',
    'field.name': 'Name', 'field.sex': 'Sex', 'field.nation': 'Nation', 'field.birthday': 'Birthday',
    'field.address': 'Address', 'field.cardno': 'Card number', 'field.agency': 'Issued by',
    'field.startdate': 'Valid from', 'field.enddate': 'Valid until',
    'files.createFolder': 'Create folder', 'files.rename': 'Rename file', 'files.delete': 'Delete file',
    'files.base64': 'File as Base64', 'files.pdf': 'Image to PDF', 'files.raw': 'Raw request',
    'upload.title': 'Upload a file', 'upload.file': 'File', 'upload.url': 'Server address (http or https)',
    'upload.option': 'Option', 'upload.name': 'Name', 'upload.go': 'Upload', 'upload.cancel': 'Cancel',
    'upload.running': 'uploading…', 'upload.cancelled': 'no upload running',
    'record.title': 'Record video with sound', 'record.camera': 'Camera', 'record.width': 'Width',
    'record.height': 'Height', 'record.file': 'File (.mp4)', 'record.start': 'Start recording', 'record.stop': 'Stop',
    'record.running': 'recording', 'record.saved': 'saved to',
    'record.ended': 'the disk is full: recording ended and saved after',
    run: 'Run', send: 'Send', log: 'Event log', clear: 'Clear', done: 'done', bytes: 'bytes',
    error: 'Error', failed: 'failed',
  },
  zh: {
    title: 'VelmPlugin 演示',
    'state.connecting': '正在连接…', 'state.open': '已连接', 'state.closed': '未连接',
    'state.refused': '被拒绝', 'state.unreachable': '未找到服务',
    initialise: '初始化', deinitialise: '反初始化',
    camera0: '摄像头 0（文档）', camera1: '摄像头 1（副摄像头）', noPreview: '无预览',
    previewSize: '预览尺寸', open: '打开', close: '关闭', resolution: '分辨率',
    outline: '轮廓', 'outline.none': '无', 'outline.document': '文档 (2)', 'outline.objects': '多对象 (7)',
    brightness: '亮度', contrast: '对比度', frames: '帧',
    'tab.capture': '拍摄', 'tab.card': '身份证', 'tab.barcode': '条码', 'tab.files': '文件',
    'tab.pin': '密码键盘', 'pin.digits': '最多位数', 'pin.timeout': '超时（秒）',
    'pin.fkeys': '报告 F1 至 F4', 'pin.noecho': '键盘上不显示 *', 'pin.open': '开始输入密码',
    'pin.close': '取消并关闭', 'pin.waiting': '请在密码键盘上输入密码…', 'pin.closed': '已关闭',
    'pin.entered': '密码已输入，位数', 'pin.end.cancel': '已在键盘上取消',
    'pin.end.timeout': '键盘超时', 'pin.end.unplugged': '键盘已拔出',
    'tab.finger': '指纹', 'finger.sensor': '指纹仪', 'finger.first': '型号的第一种',
    'finger.second': '型号的第二种', 'finger.open': '打开', 'finger.close': '关闭',
    'finger.image': '图像', 'finger.image.base64': '在此显示', 'finger.image.none': '无',
    'finger.image.file': '保存到文件', 'finger.file': '文件', 'finger.press': '采集一次',
    'finger.stop': '停止', 'finger.verify': '比对最近两次', 'finger.presses': '按压次数',
    'finger.score': '相似度', 'finger.opened': '已打开', 'finger.closed': '已关闭',
    'finger.waiting': '请将手指放在指纹仪上…', 'finger.feature': '已取得特征，按压',
    'finger.characters': '个字符',
    'tab.face': '人脸比对', 'face.source': '参考人脸', 'face.source.card': '最近读取的身份证照片',
    'face.source.file': '图像文件', 'face.file': '图像文件', 'face.threshold': '阈值（0 至 100）',
    'face.start': '开始比对', 'face.stop': '停止', 'face.noCard': '尚未读取身份证：请先读卡，或填写文件。',
    'face.live': '正在比对… {frames} 帧，其中 {faces} 帧有人脸', 'face.matched': '比对成功：同一人',
    'face.stopped': '已停止', 'face.failed': '比对未通过',
    'tab.ocr': '文字识别', 'ocr.source': '识别', 'ocr.source.capture': '最近一次拍摄',
    'ocr.source.file': '本机文件', 'ocr.file': '文件', 'ocr.format': '输出', 'ocr.format.txt': '文本',
    'ocr.format.pdf': '可搜索 PDF', 'ocr.language': '语言', 'ocr.folder': '保存到',
    'ocr.run': '开始识别', 'ocr.open': '打开结果', 'ocr.running': '正在识别… {s} 秒',
    'ocr.done': '完成：{file}', 'ocr.noCapture': '尚无拍摄：请先拍摄，或填写文件。',
    'bcr.source': '来源', 'bcr.source.capture': '最近一次拍摄', 'bcr.source.file': '本机文件',
    'bcr.source.upload': '浏览器中的图像', 'bcr.file': '文件', 'bcr.upload': '图像',
    'bcr.left': '左 %', 'bcr.top': '上 %', 'bcr.right': '右 %', 'bcr.bottom': '下 %',
    'bcr.freq': '重复间隔（毫秒，0：一次）', 'bcr.read': '识别条码', 'bcr.stop': '停止',
    'bcr.reading': '正在识别…', 'bcr.none': '未找到条码', 'bcr.stopped': '已停止',
    'bcr.noCapture': '尚无拍摄：请先拍摄，或识别文件。',
    'bcr.noUpload': '请先选择图像。',
    'cap.camera': '摄像头', 'cap.output': '输出', 'cap.output.file': '文件', 'cap.output.base64': 'Base64 图像',
    'cap.format': '格式', 'cap.folder': '文件夹', 'cap.color': '颜色模式', 'cap.process': '处理类型',
    'cap.dpi': 'DPI', 'cap.quality': '质量', 'cap.angle': '旋转', 'cap.compress': 'TIFF 压缩',
    'cap.barcode': '识别条码', 'cap.adjust': '文字纠斜', 'cap.watermark': '水印',
    'cap.go': '拍摄', 'cap.barcodeText': '条码', 'cap.noBarcode': '无条码',
    'color.0': '彩色', 'color.1': '灰度', 'color.2': '黑白', 'color.3': '文档增强',
    'color.4': '彩色增强', 'color.5': '黑白保留红章', 'color.6': '反色',
    'process.0': '整幅图像', 'process.2': '文档（校正）', 'process.3': '所有对象',
    'process.4': '文档（纠斜）', 'process.5': '最大对象', 'process.6': '身份证', 'process.7': '所有对象（校正）',
    'card.read': '读身份证', 'card.image': '证件图像文件', 'card.paper': '版式',
    'card.paper.0': 'B5 页面', 'card.paper.1': 'A4 页面', 'card.paper.2': '仅正反面',
    'card.dir': '方向', 'card.dir.0': '横向', 'card.dir.1': '纵向',
    'card.compose': '合成证件图像', 'card.waiting': '请将证件放在读卡器上…',
    'field.name': '姓名', 'field.sex': '性别', 'field.nation': '民族', 'field.birthday': '出生',
    'field.address': '住址', 'field.cardno': '公民身份号码', 'field.agency': '签发机关',
    'field.startdate': '有效期起', 'field.enddate': '有效期止',
    'files.createFolder': '创建文件夹', 'files.rename': '重命名文件', 'files.delete': '删除文件',
    'files.base64': '文件转 Base64', 'files.pdf': '图像转 PDF', 'files.raw': '原始请求',
    'upload.title': '上传文件', 'upload.file': '文件', 'upload.url': '服务器地址（http 或 https）',
    'upload.option': '选项', 'upload.name': '名称', 'upload.go': '上传', 'upload.cancel': '取消',
    'upload.running': '正在上传…', 'upload.cancelled': '没有正在进行的上传',
    'record.title': '录制有声视频', 'record.camera': '摄像头', 'record.width': '宽度', 'record.height': '高度',
    'record.file': '文件（.mp4）', 'record.start': '开始录制', 'record.stop': '停止',
    'record.running': '正在录制', 'record.saved': '已保存到',
    'record.ended': '磁盘已满：录制已结束并保存，时长',
    run: '执行', send: '发送', log: '事件日志', clear: '清空', done: '完成', bytes: '字节',
    error: '错误', failed: '失败',
  },
};

let language = 'en';
try {
  language = localStorage.getItem('velm.language') === 'zh' ? 'zh' : 'en';
} catch { /* storage unavailable: English */ }

export function t(key) {
  return TEXTS[language][key] ?? TEXTS.en[key] ?? key;
}

export function currentLanguage() {
  return language;
}

export function applyLanguage(root = document) {
  document.documentElement.lang = language === 'zh' ? 'zh-CN' : 'en';
  for (const element of root.querySelectorAll('[data-i18n]')) {
    element.textContent = t(element.dataset.i18n);
  }
}

export function setLanguage(next) {
  language = next === 'zh' ? 'zh' : 'en';
  try { localStorage.setItem('velm.language', language); } catch { /* not kept */ }
  applyLanguage();
}
