#!/usr/bin/env bash
# Every benchmark, one after the other.  usage: bench/run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[[ $# -eq 1 ]] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
echo "== command round trips"
"$here/command_latency.sh" "$1"
echo
echo "== preview pipeline"
"$1/bench/bench_preview_cost"
/usr/bin/python3 "$here/preview_rate.py" "$1"
echo
echo "== document processing"
"$1/bench/bench_document_quality"
echo
echo "== OCR"
/usr/bin/python3 "$here/ocr_rate.py" "$1"
echo
echo "== capture cost"
"$1/bench/bench_capture_cost"
echo
echo "== barcode reading"
"$1/bench/bench_barcode_rate"
echo
echo "== face comparison"
"$1/bench/bench_face_match"
echo
echo "== recording"
"$1/bench/bench_record_cost"
/usr/bin/python3 "$here/record_rate.py" "$1"
echo
echo "== fingerprint matching"
"$1/bench/bench_fingerprint_eer"
