// Draws the program's icons (a blue rounded square with a white ring and tail) as PNG files.
// Run with `node tools/make-icons.mjs`; the output is committed under public/.
import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function coverage(size, x, y) {
  // 4x4 supersampling of the shape.
  let inside = 0;
  let white = 0;
  for (let sy = 0; sy < 4; sy++) {
    for (let sx = 0; sx < 4; sx++) {
      const px = (x + (sx + 0.5) / 4) / size;
      const py = (y + (sy + 0.5) / 4) / size;
      const r = 0.2;
      const dx = Math.max(r - px + 0.04, 0, px - (0.96 - r));
      const dy = Math.max(r - py + 0.04, 0, py - (0.96 - r));
      if (dx * dx + dy * dy > r * r) continue;
      inside++;
      const d = Math.hypot(px - 0.48, py - 0.48);
      const ring = d > 0.2 && d < 0.29;
      const tx = px - 0.62;
      const ty = py - 0.62;
      const tail = Math.abs(tx - ty) < 0.07 && tx + ty > 0 && tx + ty < 0.36;
      if (ring || tail) white++;
    }
  }
  return [inside / 16, white / 16];
}

function png(size) {
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 4);
    for (let x = 0; x < size; x++) {
      const [a, w] = coverage(size, x, y);
      const mix = a > 0 ? w / a : 0;
      const o = 1 + x * 4;
      row[o] = Math.round(37 + (255 - 37) * mix);
      row[o + 1] = Math.round(99 + (255 - 99) * mix);
      row[o + 2] = Math.round(235 + (255 - 235) * mix);
      row[o + 3] = Math.round(255 * a);
    }
    rows.push(row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const sig = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return Buffer.concat([sig, chunk("IHDR", ihdr), chunk("IDAT", deflateSync(Buffer.concat(rows))), chunk("IEND", Buffer.alloc(0))]);
}

const out = new URL("../public/", import.meta.url);
writeFileSync(new URL("app-icon.png", out), png(256));
writeFileSync(new URL("logo.png", out), png(128));
