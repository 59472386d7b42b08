#pragma once

// What the self-update tests share: the update server's paths, digests and
// pending work that ends at once.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <QCoro/QCoroTask>

namespace updatetest {

inline const QString kManifest = QStringLiteral("/downloads/windows/latest.json");
inline const QString kInstaller = QStringLiteral("/files/setup.exe");

inline QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QCoro::Task<> nothing() { co_return; }

}  // namespace updatetest
