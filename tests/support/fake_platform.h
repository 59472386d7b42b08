/*
 * Stands in for the platform services with objects that keep their state in public fields. A test
 * sets the answers before the code under test runs and reads the recorded calls afterwards.
 * FakePlatform owns one of each along with a temporary folder, and its lifetime sets how long they
 * stay registered.
 */
#pragma once

#include "platform/platform_services.h"

#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace testsupport {

// Recording fakes of the platform services. install() registers all seven and
// points the folders at a fresh temporary folder.
class FakeFiles : public platform::FileSelector {
public:
    QStringList openFiles(const QString& title, const QStringList& nameFilters, bool multiple) override;
    QString saveFile(const QString& title, const QString& suggestedName) override;
    // Returned whole, even when the caller asked for a single file, and not used up: later calls
    // get the same list until the test changes it.
    QStringList nextOpen;   // what the next open answers
    QString nextSave;       // what the next save answers
    QStringList calls;
};

class FakeImages : public platform::ImagePicker {
public:
    QString pickImage(platform::ImageSource source) override;
    QString next;
    QList<platform::ImageSource> calls;
};

class FakeVersion : public platform::VersionInfo {
public:
    QString version() const override { return versionValue; }
    QString buildNumber() const override { return build; }
    QString companyName() const override { return company; }
    QString productName() const override { return product; }
    QString versionValue = QStringLiteral("1.1.0");
    QString build = QStringLiteral("6");
    QString company = QStringLiteral("com.kestrova");
    QString product = QStringLiteral("Kestrova");
};

class FakeFolders : public platform::PlatformFolders {
public:
    QString applicationSupport() const override { return support; }
    QString temporary() const override { return temp; }
    // Both paths are empty until FakePlatform's constructor fills them in.
    QString support;
    QString temp;
};

class FakeShare : public platform::ShareSheet {
public:
    platform::ShareResult shareText(const QString& text, const QString& subject) override;
    platform::ShareResult shareFile(const QString& path, const QString& text) override;
    QStringList texts;
    QStringList files;
    // Given for text and files alike; the share is recorded whatever the result is.
    platform::ShareResult result = platform::ShareResult::Shared;
};

class FakePreferences : public platform::Preferences {
public:
    // The fallback is used only when the key is absent; a stored invalid QVariant comes back as it
    // is.
    QVariant value(const QString& key, const QVariant& fallback) const override { return values.value(key, fallback); }
    void setValue(const QString& key, const QVariant& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }
    bool contains(const QString& key) const override { return values.contains(key); }
    QVariantMap values;
};

class FakeUrls : public platform::UrlLauncher {
public:
    bool launch(const QUrl& url) override
    {
        // Recorded only, and reported as launched for any URL.
        launched << url;
        return true;
    }
    QList<QUrl> launched;
};

// Keep one alive at a time: registration goes through static calls, so destroying either of two
// instances resets it for both. The unique_ptr and the declared destructor leave it neither
// copyable nor movable.
struct FakePlatform {
    FakePlatform();
    ~FakePlatform();
    // Declared first, so destroyed last; QTemporaryDir then deletes the folder with whatever the
    // test wrote there.
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<FakeFiles> files = std::make_shared<FakeFiles>();
    std::shared_ptr<FakeImages> images = std::make_shared<FakeImages>();
    std::shared_ptr<FakeVersion> version = std::make_shared<FakeVersion>();
    std::shared_ptr<FakeFolders> folders = std::make_shared<FakeFolders>();
    std::shared_ptr<FakeShare> share = std::make_shared<FakeShare>();
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    std::shared_ptr<FakeUrls> urls = std::make_shared<FakeUrls>();
};

}  // namespace testsupport
