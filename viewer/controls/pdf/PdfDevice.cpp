#include "viewer/controls/pdf/PdfDevice.h"

#include <algorithm>

namespace catalogo {
namespace {

// Blocks fetched ahead of the one a read of the library waits for.
constexpr qint64 kFetchAhead = 3;

}  // namespace

PdfDevice::PdfDevice(PdfBlockCache& cache, std::function<void(qint64 block)> fetch) : cache_(cache), fetch_(std::move(fetch)) {
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  moveToThread(nullptr);
}

qint64 PdfDevice::readData(char* data, qint64 maxSize) {
  const qint64 offset = pos();
  const qint64 count = std::min(maxSize, size() - offset);
  if (count <= 0) return 0;
  qint64 done = 0;
  // Once the call missed a block its result is thrown away: the rest reads as filler at once and
  // nothing more is fetched for it.
  while (done < count && wait_ != nullptr && !wait_->Missed()) {
    const qint64 at = offset + done;
    const qint64 block = at / kPdfBlock;
    for (const qint64 b : cache_.TakeToFetch(block, std::min((offset + count - 1) / kPdfBlock, block + kFetchAhead))) fetch_(b);
    if (const std::optional<qint64> copied = cache_.Copy(at, data + done, count - done, wait_->Call()); copied && *copied > 0) {
      done += *copied;
      continue;
    }
    // Not here: waited for as the call may; what does not come reads as filler.
    if (!wait_->Await(cache_, block)) break;
  }
  std::fill(data + done, data + count, kPdfFiller);
  return count;
}

}  // namespace catalogo
