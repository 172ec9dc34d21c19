// Address lists as senders write them; each parsed item's text reads again.
#include "fuzz_input.h"
#include "message/email_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qf;
  message::EmailAddressList list;
  list.ParseAddresses(fuzz::Text(data, size));
  for (std::size_t i = 0; i < list.Count(); ++i) {
    message::EmailAddressItem again;
    again.SetText(list[i].Text());
  }
  return 0;
}
