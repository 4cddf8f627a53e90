#!/usr/bin/env bash
# Has ktx-parse, an independent KTX2 reader from npm, read the 3Dc KTX2
# files this project writes: a 256 x 256 normal map with its 9 levels, once
# with the normals' +Y down and once up, made by bumpweld from the shipped
# sample height map. Checks the header, the format descriptor, the
# keys, where each level lies and how long it is, that ktx-parse writes
# the very same bytes back, and that level 0 holds the blocks of the DX10
# file of the same map.
#
#   scripts/ktx2-check.sh [build folder] [folder for ktx-parse]
#
# The build folder defaults to build-release (built first if need be).
# Without node or npm it says so and exits 0; a check that fails exits 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
tools=${2:-}

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "ktx2-check: skipped, node and npm are needed"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools=${tools:-$work/tools}
if [[ ! -f $tools/node_modules/ktx-parse/dist/index.mjs ]]; then
  if ! npm install --prefix "$tools" --no-save --no-audit --no-fund ktx-parse@2.0.0 >"$work/npm.log" 2>&1; then
    echo "ktx2-check: skipped, ktx-parse could not be installed:"
    tail -3 "$work/npm.log"
    exit 0
  fi
fi
[[ -x $build/bin/bumpweld ]] || cmake --build "$build" --target bumpweld >/dev/null
map=$root/samples/heightmap.png
"$build/bin/bumpweld" --quiet --container ktx2 -o "$work/down.ktx2" "$map"
"$build/bin/bumpweld" --quiet --container ktx2 --flip-y -o "$work/up.ktx2" "$map"
"$build/bin/bumpweld" --quiet --for directx -o "$work/dx10.dds" "$map"

node --input-type=module - "$tools/node_modules/ktx-parse/dist/index.mjs" "$work" <<'JS'
import { readFileSync } from 'node:fs';
import assert from 'node:assert/strict';
const [moduleFile, work] = process.argv.slice(2);
const { read, write } = await import(moduleFile);

const SIDE = 256, LEVELS = 9, BC5_UNORM = 141, MODEL_BC5 = 132;
for (const normalY of ['down', 'up']) {
  const bytes = new Uint8Array(readFileSync(`${work}/${normalY}.ktx2`));
  const file = read(bytes);
  assert.equal(file.vkFormat, BC5_UNORM);
  assert.equal(file.typeSize, 1);
  assert.deepEqual([file.pixelWidth, file.pixelHeight, file.pixelDepth], [SIDE, SIDE, 0]);
  assert.deepEqual([file.layerCount, file.faceCount, file.levelCount], [0, 1, LEVELS]);
  assert.equal(file.supercompressionScheme, 0);
  assert.equal(file.levels.length, LEVELS);
  file.levels.forEach((level, i) => {
    const blocks = Math.max(1, Math.ceil((SIDE >> i) / 4)) ** 2;
    assert.equal(level.levelData.byteLength, blocks * 16, `level ${i}`);
    assert.equal(level.uncompressedByteLength, blocks * 16, `level ${i}`);
  });

  const [dfd] = file.dataFormatDescriptor;
  assert.equal(file.dataFormatDescriptor.length, 1);
  assert.equal(dfd.colorModel, MODEL_BC5);
  assert.equal(dfd.transferFunction, 1, 'linear');
  assert.deepEqual(dfd.texelBlockDimension, [3, 3, 0, 0]);
  assert.deepEqual(dfd.bytesPlane, [16, 0, 0, 0, 0, 0, 0, 0]);
  assert.deepEqual(dfd.samples.map((s) => [s.channelType, s.bitOffset, s.bitLength]), [[0, 0, 63], [1, 64, 63]],
    'red (X) in the first 64 bits, green (Y) in the last');

  assert.equal(file.keyValue.KTXorientation, 'rd', 'rows are stored top first whichever way +Y points');
  assert.match(file.keyValue.KTXwriter, /^bumpweld /);
  assert.equal(new TextDecoder().decode(file.keyValue.BumpweldNormalY), `${normalY}\0`);

  // Levels lie smallest first, each on 16 bytes, level 0 last; the index lists level 0 first.
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const offsets = file.levels.map((_, i) => Number(view.getBigUint64(80 + 24 * i, true)));
  offsets.forEach((offset, i) => {
    assert.equal(offset % 16, 0, `level ${i} aligned`);
    const end = offset + file.levels[i].levelData.byteLength;
    assert.equal(end, i === 0 ? bytes.byteLength : offsets[i - 1], `level ${i} ends where level ${i - 1} begins`);
  });

  assert.deepEqual(write(file, { keepWriter: true }), bytes, 'ktx-parse writes the same bytes back');
  if (normalY === 'down') {
    const DX10_HEADER = 148, level0 = file.levels[0].levelData;
    const dx10 = new Uint8Array(readFileSync(`${work}/dx10.dds`));
    assert.deepEqual(level0, dx10.subarray(DX10_HEADER, DX10_HEADER + level0.byteLength),
      'level 0 holds the blocks of the DX10 file');
  }
  console.log(`ktx2-check: ${normalY}.ktx2: ${SIDE} x ${SIDE}, BC5 UNORM, ${LEVELS} levels, "rd", +Y ${normalY}: ok`);
}
JS
