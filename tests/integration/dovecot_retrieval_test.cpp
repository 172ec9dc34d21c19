// Fetching real messages from the private Dovecot: sizes, headers, whole
// messages with their parts and attachment bytes, and the \Seen flag.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dovecot_server.h"
#include "imap/imap_client.h"
#include "message/attachment_file.h"
#include "mime/base64.h"
#include "mime/codec.h"
#include "platform/tls_socket_handler.h"
#include "test_certificates.h"

namespace qf {
namespace {

std::string AttachmentBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
  return bytes;
}

std::string MixedMessage(const std::string& attachment) {
  mime::EncoderMIME encoder;
  return "From: Sender <sender@example.org>\r\nTo: alice@example.org\r\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n"
         "Date: Mon, 14 Dec 2026 10:00:00 +0100\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"=_b\"\r\n\r\n--=_b\r\n"
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "Gr=C3=BC=C3=9Fe aus dem Test.\r\n.\r\n--=_b\r\nContent-Type: application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         mime::EncodeText(encoder, attachment) + "\r\n--=_b--\r\n";
}

TEST(DovecotRetrievalTest, FetchesSizesHeadersAndWholeMessagesOverTls) {
  test::TrustedCa trust(test::TestCertificates::Get().ca_cert);
  test::DovecotServer server;
  const std::string attachment = AttachmentBytes(3 * 1024 * 1024 + 17);
  const std::string text = MixedMessage(attachment);
  server.AddMessage(test::DovecotServer::kUser, "", "Subject: small\r\n\r\nline\r\n");
  server.AddMessage(test::DovecotServer::kUser, "", text);

  platform::TlsSocketHandler handler;
  imap::ImapClient client;
  client.SetIOHandler(&handler);
  client.SetUseTLS(imap::UseTLSMode::utUseImplicitTLS);
  client.Host = "localhost";
  client.Port = server.ImapsPort();
  client.Username = test::DovecotServer::kUser;
  client.Password = test::DovecotServer::kPassword;
  ASSERT_TRUE(client.Connect(true));
  ASSERT_TRUE(client.OpenMailbox("INBOX"));
  ASSERT_EQ(client.CurrentMailbox().MessageCount, 2);

  EXPECT_EQ(client.FetchMessageSize(2), static_cast<std::int64_t>(text.size()));
  message::Message header;
  ASSERT_TRUE(client.FetchMessageHeader(2, header));
  EXPECT_EQ(header.Subject, "Gr\xC3\xBC\xC3\x9F" "e");

  std::int64_t progress = 0;
  client.OnWorkForPart = [&](imap::ImapClient&, imap::WorkMode, std::int64_t n) { progress = n; };
  message::Message whole;
  ASSERT_TRUE(client.FetchMessage(2, whole));
  EXPECT_EQ(progress, static_cast<std::int64_t>(text.size()));
  EXPECT_TRUE(whole.Flags & message::FlagBit(message::flSeen));
  ASSERT_EQ(whole.MessageParts.Count(), 2u);
  const auto& part = dynamic_cast<const message::TextPart&>(whole.MessageParts[0]);
  EXPECT_EQ(part.Body, (std::vector<std::string>{"Gr\xC3\xBC\xC3\x9F" "e aus dem Test.", "."}));
  const auto& file = dynamic_cast<const message::AttachmentFile&>(whole.MessageParts[1]);
  EXPECT_EQ(file.FileName, "data.bin");
  std::ifstream in(file.StoragePath, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == attachment);

  message::Message small;
  ASSERT_TRUE(client.FetchMessage(1, small));
  EXPECT_EQ(small.Body, std::vector<std::string>{"line"});
  client.Disconnect(true);
}

}  // namespace
}  // namespace qf
