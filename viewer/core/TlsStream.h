#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "viewer/core/ByteStream.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace rurovaz::viewer {

// How the server is to be trusted.
struct TlsPeer {
    // Anonymous TLS (the standard's TLSNone and TLSVnc): encrypted, but the server is not authenticated.
    bool anonymous = false;
    // X509: the server's certificate must chain to these authorities (a PEM file; empty: the system's) and
    // name `host` (a name or an IP address).
    std::string authorityFile;
    std::string host;
};

// TLS over the session's plain stream, through OpenSSL with memory buffers:
// the reading thread takes whole TLS records from the plain stream without a
// lock, so a read waiting for the server never holds up the window's sends;
// OpenSSL itself is only touched under the lock. Failures throw SessionError
// with OpenSSL's reason.
class TlsStream final : public ByteStream {
public:
    TlsStream(ByteStream& plain, const TlsPeer& peer);
    ~TlsStream() override = default;
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // The TLS hand-shake, certificate check included.
    void handshake();

    void sendAll(std::span<const uint8_t> bytes) override;
    void receiveExactly(std::span<uint8_t> buffer) override;

    // The negotiated protocol and cipher, for the log.
    std::string description() const;

private:
    void readRecord();
    void flushOutput();
    [[noreturn]] void fail(const std::string& what, int result);

    struct FreeContext {
        void operator()(SSL_CTX* context) const;
    };
    struct FreeSsl {
        void operator()(SSL* ssl) const;
    };

    ByteStream& plain_;
    std::unique_ptr<SSL_CTX, FreeContext> context_;
    std::unique_ptr<SSL, FreeSsl> ssl_;
    BIO* incoming_ = nullptr;  // owned by ssl_
    BIO* outgoing_ = nullptr;  // owned by ssl_
    mutable std::mutex mutex_;
    std::vector<uint8_t> plaintext_;
    size_t plaintextStart_ = 0;
};

}  // namespace rurovaz::viewer
