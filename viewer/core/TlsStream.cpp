/*
 * Runs the client side of TLS on top of another ByteStream. OpenSSL works on two memory buffers
 * and does no network input or output itself: readRecord carries records from the plain stream
 * into one, and flushOutput carries the other's contents back out. The constructor only prepares
 * the session; handshake does the first exchange, and sendAll and receiveExactly follow it. mutex_
 * guards the OpenSSL session and its buffers, and is released while waiting for incoming bytes so
 * that senders can go on. Received plaintext is kept outside that lock in places, so one thread at
 * a time may receive.
 */
#include "viewer/core/TlsStream.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstring>

#include "common/core/Log.h"
#include "viewer/core/SessionError.h"

namespace rurovaz::viewer {
namespace {

// The header is a type byte, two version bytes and a two-byte length of the body.
constexpr size_t kRecordHeader = 5;
// A TLS record's body is at most 2^14 bytes plus what compression and the cipher add.
constexpr size_t kLargestRecordBody = (1u << 14) + 2048;

// Takes the reasons off the calling thread's error queue, oldest first, joined with "; ". Emptying
// the queue also matters for later calls, as SSL_get_error looks at it and old entries would
// mislead it.
std::string openSslErrors() {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        std::array<char, 256> line{};
        ERR_error_string_n(code, line.data(), line.size());
        text += text.empty() ? "" : "; ";
        text += line.data();
    }
    return text;
}

// Sixteen bytes hold either address form, IPv6 being the longer. The answer decides how the
// constructor has the certificate checked.
bool isIpAddress(const std::string& host) {
    std::array<unsigned char, 16> address{};
    return inet_pton(AF_INET, host.c_str(), address.data()) == 1 ||
           inet_pton(AF_INET6, host.c_str(), address.data()) == 1;
}

}  // namespace

void TlsStream::FreeContext::operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
void TlsStream::FreeSsl::operator()(SSL* ssl) const { SSL_free(ssl); }  // and both memory buffers

// Each failed step throws through fail; the context and session built so far are then released by
// their owners. Nothing is sent or received here.
TlsStream::TlsStream(ByteStream& plain, const TlsPeer& peer)
    : plain_(plain), context_(SSL_CTX_new(TLS_client_method())) {
    if (!context_) {
        fail("TLS is not available", 0);
    }
    SSL_CTX* context = context_.get();
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (peer.anonymous) {
        // Anonymous key exchange exists up to TLS 1.2 only, and only at security level 0.
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
        if (SSL_CTX_set_cipher_list(context, "aNULL:!eNULL:@SECLEVEL=0") != 1) {
            fail("no anonymous TLS cipher suite", 0);
        }
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    } else {
        // Without a name the certificate could belong to anyone.
        if (peer.host.empty()) {
            fail("no server name to check the certificate against", 0);
        }
        // On a client this setting makes the handshake itself fail when the certificate does not
        // verify.
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        const int loaded = peer.authorityFile.empty()
                               ? SSL_CTX_set_default_verify_paths(context)
                               : SSL_CTX_load_verify_locations(context, peer.authorityFile.c_str(), nullptr);
        if (loaded != 1) {
            fail("the certificate authorities " + peer.authorityFile + " cannot be read", 0);
        }
    }
    ssl_.reset(SSL_new(context));
    if (!ssl_) {
        fail("TLS session not made", 0);
    }
    // Until SSL_set_bio takes them over, the two buffers belong to this code, so a half-made pair
    // is freed by hand. Afterwards they go with ssl_, and these members are plain pointers into
    // it.
    incoming_ = BIO_new(BIO_s_mem());
    outgoing_ = BIO_new(BIO_s_mem());
    if (incoming_ == nullptr || outgoing_ == nullptr) {
        BIO_free(incoming_);
        BIO_free(outgoing_);
        fail("TLS buffers not made", 0);
    }
    SSL_set_bio(ssl_.get(), incoming_, outgoing_);
    SSL_set_connect_state(ssl_.get());
    if (!peer.anonymous) {
        // An address is compared with the certificate's address entries, a name with its host
        // names. The name is also sent in the handshake, so that a server with several
        // certificates can choose; that extension does not carry addresses.
        const bool named = isIpAddress(peer.host)
                               ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_.get()), peer.host.c_str()) == 1
                               : SSL_set1_host(ssl_.get(), peer.host.c_str()) == 1 &&
                                     SSL_set_tlsext_host_name(ssl_.get(), peer.host.c_str()) == 1;
        if (!named) {
            fail("the server's name " + peer.host + " cannot be checked", 0);
        }
    }
}

// Logs and throws, so control does not come back to the caller. Some callers hold mutex_, which
// cannot be taken twice, so nothing here may lock it, description() included.
void TlsStream::fail(const std::string& what, int result) {
    std::string text = "TLS: " + what;
    SessionFailure failure = SessionFailure::TlsFailed;
    // Callers pass 0 when there is no OpenSSL result to judge, which leaves the failure at
    // TlsFailed. ssl_ is tested because the constructor can fail before the session exists.
    if (ssl_ && result == SSL_ERROR_SSL && SSL_get_verify_result(ssl_.get()) != X509_V_OK) {
        text += ": the server's certificate is refused (" +
                std::string(X509_verify_cert_error_string(SSL_get_verify_result(ssl_.get()))) + ")";
        failure = SessionFailure::CertificateRefused;
    }
    const std::string reasons = openSslErrors();
    if (!reasons.empty()) {
        text += " [" + reasons + "]";
    }
    Log::write("%s", text.c_str());
    throw SessionError(text, failure);
}

// Alternates between letting OpenSSL advance and feeding it one more record, until it reports
// completion.
void TlsStream::handshake() {
    for (;;) {
        int result = 0;
        int error = 0;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            result = SSL_do_handshake(ssl_.get());
            // The result is read before flushOutput makes further OpenSSL calls. The flush comes
            // before the result is judged, so a last message or an alert still reaches the server.
            error = SSL_get_error(ssl_.get(), result);
            flushOutput();
        }
        if (result == 1) {
            // The lock's block has ended by now, as it must: description() takes the same mutex.
            Log::write("TLS up: %s", description().c_str());
            return;
        }
        if (error != SSL_ERROR_WANT_READ) {
            fail("hand-shake failed", error);
        }
        readRecord();
    }
}

std::string TlsStream::description() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::string(SSL_get_version(ssl_.get())) + ", " + SSL_get_cipher_name(ssl_.get());
}

// One whole record from the plain stream into OpenSSL's input; the lock is only taken to hand it over.
void TlsStream::readRecord() {
    std::array<uint8_t, kRecordHeader + kLargestRecordBody> record{};
    plain_.receiveExactly({record.data(), kRecordHeader});
    // The length is stored high byte first: 0x01 0x2C means 300. It is checked against 18432
    // before the body is read into the fixed array.
    const size_t body = static_cast<size_t>(record[3] << 8 | record[4]);
    if (body > kLargestRecordBody) {
        fail("a record of " + std::to_string(body) + " bytes", 0);
    }
    plain_.receiveExactly({record.data() + kRecordHeader, body});
    std::lock_guard<std::mutex> guard(mutex_);
    BIO_write(incoming_, record.data(), static_cast<int>(kRecordHeader + body));
}

// Under the lock: whatever OpenSSL wrote goes to the server, in order.
void TlsStream::flushOutput() {
    std::array<uint8_t, 16384> chunk{};
    int got = 0;
    // A record may be split across two chunks; the order is kept because the caller holds the lock
    // until the buffer is empty.
    while ((got = BIO_read(outgoing_, chunk.data(), static_cast<int>(chunk.size()))) > 0) {
        plain_.sendAll({chunk.data(), static_cast<size_t>(got)});
    }
}

// Encrypting and flushing share one lock, so records from several threads leave in the order they
// were numbered. An empty span writes no record but still flushes.
void TlsStream::sendAll(std::span<const uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!bytes.empty()) {
        size_t written = 0;
        if (SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &written) != 1 || written != bytes.size()) {
            fail("write failed", SSL_get_error(ssl_.get(), 0));
        }
    }
    flushOutput();
}

// Decrypts until enough plaintext is buffered, then copies out exactly what was asked for; the
// surplus waits for the next call. With 10 bytes buffered and 30 wanted, it reads on until at
// least 20 more have come.
void TlsStream::receiveExactly(std::span<uint8_t> buffer) {
    if (buffer.empty()) {
        return;
    }
    while (plaintext_.size() - plaintextStart_ < buffer.size()) {
        bool wantRecord = false;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            std::array<uint8_t, 16384> chunk{};
            size_t got = 0;
            const int result = SSL_read_ex(ssl_.get(), chunk.data(), chunk.size(), &got);
            const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_.get(), result);
            // Reading can produce output too, such as an alert or the answer to a key update.
            flushOutput();
            if (result == 1) {
                // Used bytes are dropped when new ones arrive, not on each call, so a run of small
                // reads just advances plaintextStart_.
                if (plaintextStart_ > 0) {
                    plaintext_.erase(plaintext_.begin(),
                                     plaintext_.begin() + static_cast<std::ptrdiff_t>(plaintextStart_));
                    plaintextStart_ = 0;
                }
                plaintext_.insert(plaintext_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
            } else if (error == SSL_ERROR_WANT_READ) {
                wantRecord = true;
            } else if (error == SSL_ERROR_ZERO_RETURN) {
                fail("the server closed the connection", error);
            } else {
                fail("read failed", error);
            }
        }
        if (wantRecord) {
            // This must stay outside the lock: readRecord waits for the network and then takes the
            // same mutex itself.
            readRecord();
        }
    }
    std::memcpy(buffer.data(), plaintext_.data() + plaintextStart_, buffer.size());
    plaintextStart_ += buffer.size();
}

}  // namespace rurovaz::viewer
