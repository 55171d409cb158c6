// Signs a release zip for the self-updater:
//   pelorin-sign-release PRIVATE_KEY.pem RELEASE.zip   prints "signature <base64>" and "signer <hex>"
//   pelorin-sign-release --public-key PRIVATE_KEY.pem  prints the base64 public key (PELORIN_SIGNING_KEY)
//   pelorin-sign-release --generate-key PRIVATE_KEY.pem  writes a new key (owner-only), for demos
// The key is an Ed25519 private key in PEM ("openssl genpkey -algorithm ed25519").
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Loads an Ed25519 private key with OpenSSL, then either prints its public half or signs a whole
// archive held in memory. main chooses by the first argument: generating a key returns before any
// key is read, while the other two modes share readKey() and publicKey() and stop at the same
// message if either fails. The signer printed beside a signature is the SHA-256 of the raw public
// key, so it identifies the key used. Exit status is 0 for success, 1 for a failure and 2 for a
// wrong number of arguments.
Key readKey(const char* path)
{
    Key key(nullptr, &EVP_PKEY_free);
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return key;
    }
    // Gives null if the file holds no readable private key. With no callback passed, OpenSSL asks
    // on the terminal for the passphrase of an encrypted key.
    key.reset(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    // PEM can hold other kinds of key, such as RSA. Dropping those here leaves callers a single
    // null check.
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        key.reset();
    }
    return key;
}

std::string base64(const unsigned char* bytes, size_t size)
{
    // Four characters for every three bytes begun, plus one for the terminating NUL that
    // EVP_EncodeBlock writes. For 32 bytes that is 4 * 11 + 1 = 45, cut to 44 below.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, int(size));
    text.resize(size_t(written));
    return text;
}

std::string hexSha256(const unsigned char* bytes, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes, size, digest, &length, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: 0xaf becomes "af", and a 32-byte digest becomes 64 characters.
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0xf];
    }
    return text;
}

// Taking the array by reference keeps its length in the type, so sizeof gives 32 rather than the
// size of a pointer.
bool publicKey(EVP_PKEY* key, unsigned char (&raw)[32])
{
    size_t size = sizeof raw;
    return EVP_PKEY_get_raw_public_key(key, raw, &size) == 1 && size == sizeof raw;
}

int generateKey(const char* path)
{
    const Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    // Masks group and other permissions while the file is created, so it is owner-only from the
    // start; the old mask is restored straight after.
    const mode_t previous = umask(077);
    // The x makes fopen fail if the file exists, so an existing key isn't overwritten.
    FILE* file = std::fopen(path, "wbx");
    umask(previous);
    if (!key || !file) {
        std::fprintf(stderr, "pelorin-sign-release: cannot create %s\n", path);
        if (file) {
            std::fclose(file);
        }
        return 1;
    }
    // No cipher is passed, so the key is written unencrypted.
    const bool written = PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose comes first so that it runs even after a failed write; it also reports errors from
    // flushing buffered data.
    return std::fclose(file) == 0 && written ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: pelorin-sign-release PRIVATE_KEY.pem RELEASE.zip\n"
                         "       pelorin-sign-release --public-key PRIVATE_KEY.pem\n"
                         "       pelorin-sign-release --generate-key PRIVATE_KEY.pem\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Each mode takes two arguments, and argc counts the program name as well.
    if (argc != 3) {
        return usage();
    }
    if (std::string(argv[1]) == "--generate-key") {
        return generateKey(argv[2]);
    }
    const bool printPublicKey = std::string(argv[1]) == "--public-key";
    const Key key = readKey(printPublicKey ? argv[2] : argv[1]);
    unsigned char raw[32];
    if (!key || !publicKey(key.get(), raw)) {
        std::fprintf(stderr, "pelorin-sign-release: not an Ed25519 private key in PEM\n");
        return 1;
    }
    if (printPublicKey) {
        std::printf("%s\n", base64(raw, sizeof raw).c_str());
        return 0;
    }

    std::ifstream input(argv[2], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "pelorin-sign-release: cannot read %s\n", argv[2]);
        return 1;
    }
    // The extra parentheses stop this from being parsed as a function declaration. The archive is
    // read whole because OpenSSL signs Ed25519 in one call, not piece by piece.
    const std::vector<unsigned char> zip((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t size = sizeof signature;
    // The digest argument is null because Ed25519 does its own hashing. size goes in as the
    // buffer's capacity and comes back as the signature's length, which must be 64.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &size, zip.data(), zip.size()) != 1 || size != sizeof signature) {
        std::fprintf(stderr, "pelorin-sign-release: signing failed\n");
        return 1;
    }
    std::printf("signature %s\nsigner %s\n", base64(signature, size).c_str(), hexSha256(raw, sizeof raw).c_str());
    return 0;
}
