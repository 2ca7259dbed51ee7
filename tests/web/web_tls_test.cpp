// The web view over TLS: a certificate and key made here (a self-signed EC key), served and
// fetched over HTTPS on 127.0.0.1; a key that is not the certificate's is refused at the start.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/web/web_archive.h"
#include "web/web_server.h"

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
};

void WritePem(const std::filesystem::path& path, EVP_PKEY* key, X509* certificate) {
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    if (certificate != nullptr)
        PEM_write_X509(out, certificate);
    else
        PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
}

// A self-signed certificate for 127.0.0.1, valid for a day.
std::unique_ptr<EVP_PKEY, KeyFree> MakeCertificate(const std::filesystem::path& certPath,
                                                   const std::filesystem::path& keyPath) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, KeyFree> certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_sign(certificate.get(), key.get(), EVP_sha256());
    WritePem(certPath, nullptr, certificate.get());
    WritePem(keyPath, key.get(), nullptr);
    return key;
}

TEST(WebTls, ServesOverHttpsWithTheGivenCertificate) {
    TempDir dir;
    Append(dir / "pages.db", {{1234, "over TLS"}});
    MakeCertificate(dir / "cert.pem", dir / "key.pem");
    WebServerSettings settings;
    settings.port = 0;
    settings.archivePath = (dir / "pages.db").string();
    settings.certPath = (dir / "cert.pem").string();
    settings.keyPath = (dir / "key.pem").string();
    WebServer server(settings);
    ASSERT_FALSE(server.Start());
    httplib::SSLClient secure("127.0.0.1", server.port());
    secure.enable_server_certificate_verification(false);
    secure.set_read_timeout(10, 0);
    const auto answer = secure.Get("/api/pages");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(answer->body.find("over TLS"), std::string::npos);
    // Plain HTTP gets no page.
    httplib::Client plain("127.0.0.1", server.port());
    plain.set_read_timeout(5, 0);
    const auto refused = plain.Get("/api/pages");
    EXPECT_TRUE(!refused || refused->body.find("over TLS") == std::string::npos);
}

TEST(WebTls, AKeyThatIsNotTheCertificatesIsRefused) {
    TempDir dir;
    MakeCertificate(dir / "cert.pem", dir / "key.pem");
    MakeCertificate(dir / "other.pem", dir / "other-key.pem");
    WebServerSettings settings;
    settings.port = 0;
    settings.archivePath = (dir / "pages.db").string();
    settings.certPath = (dir / "cert.pem").string();
    settings.keyPath = (dir / "other-key.pem").string();
    WebServer server(settings);
    EXPECT_EQ(server.Start(), "cannot use the certificate " + settings.certPath.value() +
                                  " with the key " + settings.keyPath.value());
    settings.keyPath = (dir / "missing.pem").string();
    WebServer missing(settings);
    EXPECT_TRUE(missing.Start());
}

}  // namespace
