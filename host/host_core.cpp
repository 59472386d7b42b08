/*
 * Starts the desktop program and hands it over to the application library. run() creates the
 * toolkit's application object, converts the command line to UTF-8, builds a hidden main window,
 * loads the library and calls its entry function with a context struct. The window is shown only
 * when the library calls back through frameReady; after that the event loop runs until the program
 * ends. A library that doesn't load, lacks the entry or reports a failure gives exit code 1. The
 * pointers in the context refer to locals of run(), so they hold until run() returns.
 */
#include "host_core.h"

#include "host_api.h"
#include "kestrova_build_config.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>
#include <QLibrary>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <cwchar>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dwmapi.h>
#include <shellapi.h>
#include <cstdio>
#include <io.h>
#include <iostream>
#endif

namespace host {

// Works in two steps: finds the length, up to the limit, then decodes and encodes one code point
// at a time. One bad surrogate empties the whole argument, not just that character.
std::string utf16ToUtf8(const char16_t* text)
{
    if (!text) return {};
    std::size_t length = 0;
    while (length < kMaxArgumentUnits && text[length] != 0) ++length;
    std::string out;
    // Three bytes per unit is the most that can be needed: a surrogate pair takes two units and
    // gives four bytes.
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high half in last place has no partner. This also happens when the length limit
            // cuts a pair in two, and the result is then empty.
            if (i + 1 >= length) return {};
            const char32_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return {};
            // Each half carries ten bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written below as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return {};
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            // Two bytes, with five and six bits: U+0420 becomes D0 A0.
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::vector<std::string> entryArguments(const std::vector<std::u16string>& commandLine)
{
    std::vector<std::string> args;
    // An argument that can't be converted stays in the list as "", so the ones after it keep their
    // positions. An empty command line gives an empty list.
    for (std::size_t i = 1; i < commandLine.size(); ++i) args.push_back(utf16ToUtf8(commandLine[i].c_str()));
    return args;
}

std::vector<std::u16string> processCommandLine(int argc, char** argv)
{
    std::vector<std::u16string> out;
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    // The system's own UTF-16 command line is read because argv on Windows is in the local code
    // page and can lose characters.
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    // On failure the list is empty, without even the program name; entryArguments() copes with
    // that and the program starts without arguments.
    if (!list) return out;
    for (int i = 0; i < count; ++i) out.emplace_back(reinterpret_cast<const char16_t*>(list[i]));
    // The strings lie in the same block as the array, so they are copied before this one call
    // frees them all.
    LocalFree(list);
#else
    for (int i = 0; i < argc; ++i) {
        const QString s = QString::fromLocal8Bit(argv[i]);
        out.emplace_back(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
    }
#endif
    return out;
}

// Zero means dark and any other value light; nullopt is passed on as "don't touch".
std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme) return std::nullopt;
    return *appsUseLightTheme == 0;
}

QString applicationLibraryPath(const QString& programDir)
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("app.dll");
#else
    const QString name = QStringLiteral("app.so");
#endif
    // For the program folder /opt/till this gives /opt/till/data/app.so. A relative folder is
    // resolved against the current directory.
    return QDir(QDir(programDir).absoluteFilePath(QStringLiteral("data"))).absoluteFilePath(name);
}

namespace {

#ifdef Q_OS_WIN
void attachConsole()
{
    // Started from a terminal, the program uses that terminal's console. Without one, a new
    // console is opened only under a debugger, so a normal start shows none.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent()) return;
    if (!AllocConsole()) return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio(true);
}

std::optional<std::uint32_t> readAppsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    // Only a DWORD is accepted. A missing key or a value of another type counts as unreadable, and
    // applyTheme() then leaves the title bar alone.
    const LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                    L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return std::uint32_t(value);
}

void applyTheme(QWidget* window)
{
    const auto dark = darkTitleBar(readAppsUseLightTheme());
    if (!dark) return;
    const BOOL flag = *dark ? TRUE : FALSE;
    // winId() creates the native window if there is none yet, so this works before the first show.
    // The result is not looked at: where the attribute is unknown, the title bar stays as it was.
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &flag,
                          sizeof(flag));
}
#endif

// The main window: the application fills its layout.
class MainWindow : public QWidget {
public:
    MainWindow()
    {
        setWindowTitle(QStringLiteral(KESTROVA_PRODUCT_NAME));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override
    {
        auto* msg = static_cast<MSG*>(message);
        // Follows a change of the system colours while the program runs. The message still goes on
        // to the base class.
        if (msg && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) applyTheme(this);
        return QWidget::nativeEvent(type, message, result);
    }
#endif
};

void showWindow(void* hostData)
{
    auto* window = static_cast<QWidget*>(hostData);
    // A repeated call does nothing, so a window that the user has since maximized is not put back
    // to its normal size.
    if (window && !window->isVisible()) window->showNormal();
}

}  // namespace

int run(int argc, char** argv)
{
#ifdef Q_OS_WIN
    attachConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
    QApplication qapp(argc, argv);
    // The names are set before the library is loaded, because Qt builds paths such as those of
    // QStandardPaths from them.
    QCoreApplication::setOrganizationName(QStringLiteral(KESTROVA_COMPANY_NAME));
    QCoreApplication::setApplicationName(QStringLiteral(KESTROVA_PRODUCT_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION_NUMBER));

    QApplication::setWindowIcon(QIcon(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets/images/app_icon.png"))));

    // QApplication has by now removed the options it knows, such as -style, from argc and argv. On
    // Windows the full line is read afresh, so they are still in it there.
    const std::vector<std::string> args = entryArguments(processCommandLine(argc, argv));
    std::vector<const char*> argPointers;
    // These pointers point into the strings of args, which must not change or go away while the
    // library may read them.
    for (const auto& a : args) argPointers.push_back(a.c_str());

    const char* nativePlugins[] = {KESTROVA_NATIVE_FILE_SELECTOR, KESTROVA_NATIVE_SHARE, KESTROVA_NATIVE_URL_LAUNCHER};

    // The library outlives the window: widgets of the library die first.
    QLibrary library(applicationLibraryPath(QCoreApplication::applicationDirPath()));
    MainWindow window;
    window.move(10, 10);  // logical pixels; the toolkit applies the monitor's scale
    window.resize(1280, 720);
#ifdef Q_OS_WIN
    applyTheme(&window);
#endif

    if (!library.load()) {
        qWarning().noquote() << "Kestrova: cannot load the application library:" << library.errorString();
        return 1;
    }
    auto entry = reinterpret_cast<KestrovaEntryFn>(library.resolve(KESTROVA_ENTRY_SYMBOL));
    if (!entry) {
        qWarning().noquote() << "Kestrova: the application library has no entry:" << library.errorString();
        return 1;
    }
    KestrovaHostContext context{};
    context.abi = KESTROVA_HOST_ABI;
    context.argc = int(argPointers.size());
    context.argv = argPointers.empty() ? nullptr : argPointers.data();
    context.window = &window;
    // Has to equal the number of names in nativePlugins; the library has no other way to know
    // where the array ends.
    context.nativePluginCount = 3;
    context.nativePlugins = nativePlugins;
    context.hostData = &window;
    context.frameReady = &showWindow;
    // The entry function returns once the application is set up; its events are handled by exec()
    // below.
    if (entry(&context) != 0) {
        qWarning().noquote() << "Kestrova: the application could not start";
        return 1;
    }
    const int code = qapp.exec();
#ifdef Q_OS_WIN
    CoUninitialize();
#endif
    return code;
}

}  // namespace host
