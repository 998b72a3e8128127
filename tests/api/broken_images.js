// Pictures a logo upload may bring, broken and oversized ones among them,
// built here byte by byte (no sample files): each with what the server must
// do with it, refuse it or store it re-encoded.
import zlib from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const u32 = (n) => {
  const b = Buffer.alloc(4);
  b.writeUInt32BE(n >>> 0);
  return b;
};

export const PNG_SIGNATURE = Buffer.from('89504e470d0a1a0a', 'hex');

export function chunk(type, data = Buffer.alloc(0)) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  return Buffer.concat([u32(data.length), body, u32(crc32(body))]);
}

const ihdr = (w, h, depth, colour, interlace = 0) =>
  chunk('IHDR', Buffer.concat([u32(w), u32(h), Buffer.from([depth, colour, 0, 0, interlace])]));

export function png(w, h, { depth = 8, colour = 6, interlace = 0, raw, extra = [] } = {}) {
  return Buffer.concat([PNG_SIGNATURE, ihdr(w, h, depth, colour, interlace), ...extra, chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND')]);
}

// Rows of a w×h RGBA 8-bit gradient, each behind filter byte 0.
function rgbaRows(w, h) {
  const rows = [];
  for (let y = 0; y < h; y++) {
    const row = [0];
    for (let x = 0; x < w; x++) row.push((x * 255) / Math.max(1, w - 1), (y * 255) / Math.max(1, h - 1), 128, x < w / 2 ? 255 : 96);
    rows.push(Buffer.from(row));
  }
  return Buffer.concat(rows);
}

export const goodPng = (w = 16, h = 12) => png(w, h, { raw: rgbaRows(w, h) });

// Adam7 passes of a w×h RGBA 16-bit picture.
function interlaced16(w, h) {
  const passes = [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]];
  const out = [];
  for (const [x0, y0, dx, dy] of passes) {
    const pw = Math.ceil((w - x0) / dx), ph = Math.ceil((h - y0) / dy);
    if (pw <= 0 || ph <= 0) continue;
    for (let j = 0; j < ph; j++) {
      const row = Buffer.alloc(1 + pw * 8);
      for (let i = 0; i < pw; i++) {
        const x = x0 + i * dx, y = y0 + j * dy;
        row.writeUInt16BE((x * 65535) / (w - 1), 1 + i * 8);
        row.writeUInt16BE((y * 65535) / (h - 1), 3 + i * 8);
        row.writeUInt16BE(30000, 5 + i * 8);
        row.writeUInt16BE(65535, 7 + i * 8);
      }
      out.push(row);
    }
  }
  return Buffer.concat(out);
}

// A lossless WebP header announcing w×h, padded to `size` bytes.
function webpHeader(w, h, size = 38) {
  const bits = (w - 1) | ((h - 1) << 14);  // 28 bits; alpha and version 0
  const vp8l = Buffer.concat([Buffer.from([0x2f]), u32(0).fill(0)]);
  vp8l.writeUInt32LE(bits >>> 0, 1);
  const payload = Buffer.concat([vp8l, Buffer.alloc(size - 20 - vp8l.length)]);
  const riff = Buffer.concat([Buffer.from('WEBP'), Buffer.from('VP8L'), Buffer.alloc(4), payload]);
  riff.writeUInt32LE(payload.length, 8);
  const head = Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(4)]);
  head.writeUInt32LE(riff.length, 4);
  return Buffer.concat([head, riff]);
}

// An 8×8 CMYK baseline JPEG as Adobe writes them: one block per component,
// every coefficient zero, one-code Huffman tables.
function cmykJpeg() {
  const seg = (marker, body) => Buffer.concat([Buffer.from([0xff, marker]), Buffer.from([(body.length + 2) >> 8, (body.length + 2) & 255]), body]);
  const adobe = seg(0xee, Buffer.concat([Buffer.from('Adobe'), Buffer.from([0, 100, 0, 0, 0, 0, 0])]));
  const dqt = seg(0xdb, Buffer.from([0, ...Array(64).fill(1)]));
  const sof = seg(0xc0, Buffer.from([8, 0, 8, 0, 8, 4, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0]));
  const oneCode = (cls) => Buffer.from([cls, 1, ...Array(15).fill(0), 0]);
  const dht = seg(0xc4, Buffer.concat([oneCode(0x00), oneCode(0x10)]));
  const sos = seg(0xda, Buffer.from([4, 1, 0x00, 2, 0x00, 3, 0x00, 4, 0x00, 0, 63, 0]));
  // Four blocks of "DC category 0, end of block": eight zero bits.
  return Buffer.concat([Buffer.from([0xff, 0xd8]), adobe, dqt, sof, dht, sos, Buffer.from([0x00]), Buffer.from([0xff, 0xd9])]);
}

function badCrc(buf, type) {
  const b = Buffer.from(buf);
  const at = b.indexOf(type, 8, 'latin1');
  const len = b.readUInt32BE(at - 4);
  b[at + 4 + len + 3] ^= 0xff;
  return b;
}

// Rows of zeros that deflate a thousandfold.
const zeros = (w, h, bytesPerPixel) => Buffer.alloc((w * bytesPerPixel + 1) * h);

export function corpus() {
  const good = goodPng(64, 48);
  return [
    { name: 'png-good', bytes: goodPng(), expect: 'png' },
    { name: 'png-bad-ihdr-crc', bytes: badCrc(good, 'IHDR'), expect: 'refused' },
    { name: 'png-bad-idat-crc', bytes: badCrc(good, 'IDAT'), expect: 'refused' },
    { name: 'png-truncated', bytes: good.subarray(0, good.length - 30), expect: 'refused' },
    { name: 'png-zero', bytes: png(0, 0, { raw: Buffer.alloc(1) }), expect: 'refused' },
    { name: 'png-palette-without-plte', bytes: png(8, 8, { colour: 3, raw: zeros(8, 8, 1) }), expect: 'refused' },
    { name: 'png-interlaced-16bit', bytes: png(9, 7, { depth: 16, interlace: 1, raw: interlaced16(9, 7) }), expect: 'png' },
    { name: 'png-20000', bytes: png(20000, 20000, { colour: 2, raw: Buffer.alloc(64) }), expect: 'refused' },
    { name: 'png-bomb', bytes: png(10000, 10000, { colour: 0, raw: zeros(10000, 10000, 1) }), expect: 'refused' },
    { name: 'png-bomb-within-limits', bytes: png(4000, 4000, { colour: 0, raw: zeros(4000, 4000, 1) }), expect: 'png', side: 1200 },
    { name: 'png-signature-garbage', bytes: Buffer.concat([PNG_SIGNATURE, Buffer.from('garbage after a png signature '.repeat(8))]), expect: 'refused' },
    { name: 'webp-8192', bytes: webpHeader(8192, 8192), expect: 'refused' },
    { name: 'jpeg-cmyk', bytes: cmykJpeg(), expect: 'jpeg' },
    { name: 'jpeg-truncated', bytes: cmykJpeg().subarray(0, 60), expect: 'refused' },
    { name: 'svg-good', bytes: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="10" fill="#c00"/></svg>'), expect: 'png', side: 1200 },
    { name: 'svg-external-image', bytes: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10"><image xlink:href="file:///etc/passwd" width="10" height="10"/></svg>'), expect: 'refused' },
    { name: 'svg-without-size', bytes: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>'), expect: 'refused' },
    { name: 'text', bytes: Buffer.from('not a picture'), expect: 'refused' },
  ];
}

// Width and height of a PNG or baseline/progressive JPEG.
export function dimensions(buf) {
  if (buf.subarray(0, 8).equals(PNG_SIGNATURE)) return [buf.readUInt32BE(16), buf.readUInt32BE(20)];
  for (let i = 2; i + 9 < buf.length; ) {
    const marker = buf[i + 1];
    if (marker >= 0xc0 && marker <= 0xc2) return [buf.readUInt16BE(i + 7), buf.readUInt16BE(i + 5)];
    i += 2 + buf.readUInt16BE(i + 2);
  }
  return null;
}
