/*
 * Turns a short secret into prefixed Base64 text and back, with one implementation per platform
 * chosen at compile time. On Windows the system holds the key. Elsewhere sealSodium reads the key
 * file or has makeKey create it, while openSodium only reads it, since a new key could not open an
 * old text. Sealing throws SecretBoxError on failure; opening returns none.
 */
#include "platform/secret_box.h"

#include "platform/platform_services.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#include <wincrypt.h>
#else
#include <sodium.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// Both prefixes exist on each platform, so isSealed also recognises a text that open cannot handle
// here. Stored texts carry them, so changing one makes those texts unreadable.
const QString kWindowsPrefix = QStringLiteral("dp1:");
const QString kSodiumPrefix = QStringLiteral("sb1:");

std::optional<QByteArray> fromBase64(const QString& text)
{
    // Aborting on errors rejects text with stray characters instead of skipping them. Empty text
    // decodes to an empty array, so callers check the size.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

#ifdef Q_OS_WIN

QString sealWindows(const QString& plain)
{
    QByteArray bytes = plain.toUtf8();
    DATA_BLOB in{DWORD(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    DATA_BLOB out{};
    // With UI_FORBIDDEN the call fails rather than showing a prompt.
    const BOOL ok = CryptProtectData(&in, L"Kestrova", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    // Wiped before ok is tested, so the failing path clears the plain bytes too.
    SecureZeroMemory(bytes.data(), size_t(bytes.size()));
    if (!ok) throw SecretBoxError("the system's data protection refused the secret");
    const QByteArray sealed(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return kWindowsPrefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> openWindows(const QString& text)
{
    auto bytes = fromBase64(text.mid(kWindowsPrefix.size()));
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    DATA_BLOB in{DWORD(bytes->size()), reinterpret_cast<BYTE*>(bytes->data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    // The text is copied out first, because the system's buffer is wiped and freed next.
    const QString plain = QString::fromUtf8(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

#else

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Zeroes the key when it goes out of scope.
struct KeyHolder {
    Key key{};
    // Runs on early returns and exceptions too; the compiler may not optimise sodium_memzero away.
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

bool sodiumReady()
{
    // sodium_init gives 0 the first time, 1 when already done and -1 on failure. The static keeps
    // the first answer for the whole process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString keyPath()
{
    const QString support = Platform::folders().applicationSupport();
    if (support.isEmpty()) return {};
    return support + QStringLiteral("/secret.key");
}

// The key in the file at path; false when there is none or it is not one.
bool readKey(const QString& path, Key& key)
{
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Checked on the open descriptor, so the file examined is the one read.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == off_t(key.size());
    ok = ok && ::read(fd, key.data(), key.size()) == ssize_t(key.size());
    ::close(fd);
    return ok;
}

// Makes a new random key at path, readable by the user alone. The key is
// written to a private temporary file first, so a half-written key is never
// in place.
void makeKey(const QString& path, Key& key)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) throw SecretBoxError("cannot create the folder of the key");
    // mkstemp writes the real name over the X's, so templ later serves rename and unlink. The file
    // sits beside its target because rename cannot cross file systems.
    QByteArray templ = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(templ.data());  // mode 0600
    if (fd < 0) throw SecretBoxError("cannot create the key file");
    randombytes_buf(key.data(), key.size());
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ok = ok && ::write(fd, key.data(), key.size()) == ssize_t(key.size());
    // The bytes reach the disk before the rename gives them their final name.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that it runs even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(templ.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        ::unlink(templ.constData());
        throw SecretBoxError("cannot store the key");
    }
}

QString sealSodium(const QString& plain)
{
    if (!sodiumReady()) throw SecretBoxError("no cryptography available");
    const QString path = keyPath();
    if (path.isEmpty()) throw SecretBoxError("no application support folder for the key");
    KeyHolder holder;
    // readKey is also false for a file of the wrong size, which makeKey then replaces.
    if (!readKey(path, holder.key)) makeKey(path, holder.key);

    QByteArray message = plain.toUtf8();
    // Layout: nonce (24 bytes), authentication tag (16), ciphertext as long as the message. A
    // 5-byte secret gives 45 bytes, or 60 Base64 characters after the prefix.
    QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A nonce must not repeat under one key; a random one also makes equal secrets seal
    // differently.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce, holder.key.data());
    sodium_memzero(message.data(), size_t(message.size()));
    return kSodiumPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QString> openSodium(const QString& text)
{
    if (!sodiumReady()) return std::nullopt;
    const auto bytes = fromBase64(text.mid(kSodiumPrefix.size()));
    constexpr auto overhead = qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // Exactly 40 bytes is valid: it is a sealed empty secret.
    if (!bytes || bytes->size() < overhead) return std::nullopt;
    const QString path = keyPath();
    KeyHolder holder;
    if (path.isEmpty() || !readKey(path, holder.key)) return std::nullopt;

    const auto* nonce = reinterpret_cast<const unsigned char*>(bytes->constData());
    QByteArray message(bytes->size() - overhead, Qt::Uninitialized);
    // The length covers tag and ciphertext: 45 bytes in all leave 21 after the nonce. A wrong key
    // or altered bytes fail the tag check.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(bytes->size() - qsizetype(crypto_secretbox_NONCEBYTES)),
                                   nonce, holder.key.data())
        != 0)
        return std::nullopt;
    const QString plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return plain;
}

#endif

}  // namespace

bool SecretBox::isSealed(const QString& text)
{
    return text.startsWith(kWindowsPrefix) || text.startsWith(kSodiumPrefix);
}

QString SecretBox::seal(const QString& plain)
{
#ifdef Q_OS_WIN
    return sealWindows(plain);
#else
    return sealSodium(plain);
#endif
}

std::optional<QString> SecretBox::open(const QString& sealed)
{
#ifdef Q_OS_WIN
    if (sealed.startsWith(kWindowsPrefix)) return openWindows(sealed);
#else
    if (sealed.startsWith(kSodiumPrefix)) return openSodium(sealed);
#endif
    return std::nullopt;
}

}  // namespace platform
