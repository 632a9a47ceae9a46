// A PNG whose bytes depend on its pixels alone: the image data goes into
// stored (uncompressed) deflate blocks, so no compressor's version or level
// shows in the file, whichever node writes it. Run at build time, before
// FirstLook.js.
'use strict';

// PNG's CRC-32 of bytes.
function pngCrc(bytes) {
  var c = ~0;
  for (var i = 0; i < bytes.length; ++i) {
    c ^= bytes[i];
    for (var k = 0; k < 8; ++k)
      c = c & 1 ? (c >>> 1) ^ 0xEDB88320 : c >>> 1;
  }
  return ~c >>> 0;
}

// zlib's Adler-32 of bytes.
function pngAdler(bytes) {
  var a = 1, b = 0;
  for (var i = 0; i < bytes.length; ++i) {
    a = (a + bytes[i]) % 65521;
    b = (b + a) % 65521;
  }
  return ((b << 16) | a) >>> 0;
}

// A zlib stream of data in stored blocks, each at most 65535 bytes long.
function pngStored(data) {
  var most = 65535;
  var blocks = Math.max(1, Math.ceil(data.length / most));
  var out = Buffer.alloc(2 + 5 * blocks + data.length + 4);
  // Deflate with a 32 KiB window, no dictionary; 0x7801 is a multiple of 31.
  out[0] = 0x78;
  out[1] = 0x01;
  var at = 2;
  for (var n = 0; n < blocks; ++n) {
    var part = data.subarray(n * most, Math.min(data.length, (n + 1) * most));
    out[at] = n === blocks - 1 ? 1 : 0; // the last block, stored
    out.writeUInt16LE(part.length, at + 1);
    out.writeUInt16LE(~part.length & 0xFFFF, at + 3);
    Buffer.from(part.buffer, part.byteOffset, part.length).copy(out, at + 5);
    at += 5 + part.length;
  }
  out.writeUInt32BE(pngAdler(data), at);
  return out;
}

function pngChunk(type, data) {
  var head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  var tail = Buffer.alloc(4);
  tail.writeUInt32BE(pngCrc(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}

// The colours of rgba in the order they first appear, each as its four
// bytes; null when there are more than a palette holds.
function pngPalette(rgba) {
  var index = new Map();
  for (var i = 0; i < rgba.length; i += 4) {
    var colour = rgba.readUInt32BE(i);
    if (!index.has(colour)) {
      if (index.size === 256)
        return null;
      index.set(colour, index.size);
    }
  }
  return index;
}

// The PNG of width × height pixels given row by row, four bytes each (red,
// green, blue, alpha), every row unfiltered: with a palette of as few bits
// a pixel as its colours need where they are 256 or fewer, else RGBA.
function pngEncode(width, height, rgba) {
  var stride = width * 4;
  if (rgba.length !== stride * height)
    throw new Error('pngEncode: ' + rgba.length + ' bytes for ' + width + ' x ' + height);
  rgba = Buffer.from(rgba.buffer, rgba.byteOffset, rgba.length);
  var header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  var palette = pngPalette(rgba);
  var extra = [];
  var rows;
  if (palette) {
    var bits = palette.size <= 2 ? 1 : palette.size <= 4 ? 2 : palette.size <= 16 ? 4 : 8;
    var line = 1 + Math.ceil(width * bits / 8);
    rows = Buffer.alloc(line * height);
    for (var y = 0; y < height; ++y) {
      for (var x = 0; x < width; ++x) {
        var at = y * line + 1 + Math.floor(x * bits / 8);
        var shift = 8 - bits - (x * bits) % 8;
        rows[at] |= palette.get(rgba.readUInt32BE((y * width + x) * 4)) << shift;
      }
    }
    var colours = Buffer.alloc(3 * palette.size), alphas = Buffer.alloc(palette.size);
    var opaque = true;
    palette.forEach(function (n, colour) {
      colours.writeUIntBE(colour >>> 8, 3 * n, 3);
      alphas[n] = colour & 0xFF;
      opaque = opaque && alphas[n] === 0xFF;
    });
    header[8] = bits;
    header[9] = 3; // indexed
    extra.push(pngChunk('PLTE', colours));
    if (!opaque)
      extra.push(pngChunk('tRNS', alphas));
  } else {
    rows = Buffer.alloc((1 + stride) * height);
    for (var r = 0; r < height; ++r)
      rgba.copy(rows, r * (1 + stride) + 1, r * stride, (r + 1) * stride);
    header[8] = 8; // bits per sample
    header[9] = 6; // RGBA
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
                        pngChunk('IHDR', header)].concat(extra,
                        [pngChunk('IDAT', pngStored(rows)), pngChunk('IEND', Buffer.alloc(0))]));
}
