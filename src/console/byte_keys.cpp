#include "console/byte_keys.h"

namespace zephran::console {

int TerminalKeys::next_code(ScreenOutput& drawn) {
  while (!decoder_.has_code()) {
    if (!bytes_.has_buffered()) drawn.flush();
    unsigned char byte = 0;
    const int wait = decoder_.wait_ms();
    switch (bytes_.next(byte, wait)) {
      case ByteSource::Result::byte:
        decoder_.feed(byte);
        break;
      case ByteSource::Result::timeout:
        decoder_.elapse(wait);
        break;
      case ByteSource::Result::end:
        return input_ended;
      case ByteSource::Result::woken:
        return picture_lost;
    }
  }
  return decoder_.take_code();
}

int StreamKeys::next_code(ScreenOutput& drawn) {
  if (!bytes_.has_buffered()) drawn.flush();
  unsigned char byte = 0;
  switch (bytes_.next(byte, -1)) {
    case ByteSource::Result::byte:
      return byte;
    case ByteSource::Result::woken:
      return picture_lost;
    default:
      return input_ended;
  }
}

}  // namespace zephran::console
