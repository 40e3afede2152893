/*
 * Builds an EC P-256 root in memory and signs server certificates with it, so an HTTPS test can
 * choose which names are valid and whether the root is trusted. One routine makes both kinds:
 * without an issuer it signs with the new key itself, with one it signs with the issuer's key. The
 * root is made when the authority is constructed and serves as issuer from then on. Certificate
 * and key travel together in a move-only struct that frees them through OpenSSL, and the checked
 * steps throw std::runtime_error when they fail.
 */
#pragma once
// Certificates made at test time with OpenSSL: a test certificate authority and
// server certificates it signs, so no key is ever checked in.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Engine::Testing {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

struct IssuedCertificate {
  X509Ptr certificate;
  KeyPtr key;

  std::vector<uint8_t> Der() const {
    // With a null output i2d_X509 only returns the length, which sizes the buffer for the second
    // call.
    const int length = i2d_X509(certificate.get(), nullptr);
    std::vector<uint8_t> der(static_cast<size_t>(length));
    // i2d_X509 moves the pointer it is given past the bytes written, so it gets a copy of the
    // buffer's start.
    unsigned char* out = der.data();
    i2d_X509(certificate.get(), &out);
    return der;
  }

  std::string Pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate.get());
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own memory, so the string has to be built before BIO_free.
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
  }
};

class TestCertificateAuthority {
 public:
  TestCertificateAuthority() : root_(Issue("Velmora Test Root", "", nullptr)) {}

  const IssuedCertificate& root() const { return root_; }

  // A server certificate for `subjectAltNames` ("IP:127.0.0.1,DNS:localhost"), valid now.
  IssuedCertificate IssueServer(const std::string& subjectAltNames) const {
    return Issue("Velmora Test Server", subjectAltNames, &root_);
  }

 private:
  static void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
  }

  static void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are both needed: the "hash" and "keyid" values are worked out from these
    // certificates.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a duplicate, so this one is still ours to free.
    X509_EXTENSION_free(extension);
  }

  // Self-signed when `issuer` is null (the root), else signed by it.
  static IssuedCertificate Issue(const char* commonName, const std::string& subjectAltNames,
                                 const IssuedCertificate* issuer) {
    IssuedCertificate issued;
    issued.key.reset(EVP_EC_gen("P-256"));
    Require(issued.key != nullptr, "key");
    issued.certificate.reset(X509_new());
    X509* certificate = issued.certificate.get();
    static long serial = 1;
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(certificate, 2);
    // The counter is shared by all authorities in the process, so no two certificates get the same
    // serial; the first gets 2.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, issued.key.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer->certificate.get() : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    // Needs the public key set above. It also gives the root the identifier that "keyid:always"
    // later copies into each server certificate.
    AddExtension(certificate, signer, NID_subject_key_identifier, "hash");
    if (issuer) {
      AddExtension(certificate, signer, NID_authority_key_identifier, "keyid:always");
      AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
      AddExtension(certificate, signer, NID_key_usage, "critical,digitalSignature");
      AddExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
      AddExtension(certificate, signer, NID_subject_alt_name, subjectAltNames);
    } else {
      AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
      AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    EVP_PKEY* signingKey = issuer ? issuer->key.get() : issued.key.get();
    // Signing comes last because the signature covers every field and extension; X509_sign returns
    // 0 on failure.
    Require(X509_sign(certificate, signingKey, EVP_sha256()) > 0, "signature");
    return issued;
  }

  IssuedCertificate root_;
};

}  // namespace Engine::Testing
