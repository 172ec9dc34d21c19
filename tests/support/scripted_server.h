#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace qf::test {

// A loopback IMAP server that plays a script against a client connection
// (and, after Accept, against the client's next one):
// it sends bytes exactly as scripted (S:), checks every line the client sends
// against the next expected command line (C:), and can pause, close or reset
// the connection at any point. With TLS it serves the test server certificate.
// A mismatch ends the script and closes the connection; Finish() reports it.
class ScriptedServer {
 public:
  explicit ScriptedServer(bool tls = false);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // Script steps, played in order once Start() is called.
  ScriptedServer& Send(std::string bytes);
  // Sends the bytes in pieces of `piece` bytes with a short pause between them.
  ScriptedServer& SendSplit(std::string bytes, std::size_t piece);
  // Waits for one line from the client and checks it (without its CR LF).
  ScriptedServer& Expect(std::string line);
  ScriptedServer& Pause(int milliseconds);
  // Turns the connection into TLS (as after STARTTLS): the handshake as a
  // server with the test certificate.
  ScriptedServer& StartTls();
  // Closes the connection gracefully.
  ScriptedServer& Close();
  // Closes the connection with a TCP reset.
  ScriptedServer& Reset();
  // Closes the connection if it is still open and waits for the client's
  // next one, which the steps after it play against (a client that
  // reconnects).
  ScriptedServer& Accept();

  std::uint16_t Port() const { return port_; }
  void Start();
  // Waits for the script to end (and, when it ends without closing, for the
  // client to close); returns every problem found, empty when the client did
  // exactly what the script expects.
  std::vector<std::string> Finish();
  // Every line the client sent, in order.
  std::vector<std::string> Received();

 private:
  struct Step {
    enum Kind { kSend, kSendSplit, kExpect, kPause, kStartTls, kClose, kReset, kAccept } kind;
    std::string data;
    std::size_t number = 0;
  };

  void Serve();
  // Waits for a client's connection; false, with a problem, when none comes.
  bool AcceptClient();
  bool PlayStep(const Step& step);
  bool ReadLine(std::string& line);
  bool WriteAll(const char* data, std::size_t size);
  void Problem(std::string text);
  void CloseConnection(bool reset);
  bool AcceptTls();

  bool tls_;
  int listen_fd_ = -1;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  std::vector<Step> steps_;
  std::string input_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> problems_;
  std::vector<std::string> received_;
};

}  // namespace qf::test
