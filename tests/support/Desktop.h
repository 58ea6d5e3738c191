// The offscreen platform's desktop at a size of the farm offices' screens.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/qpa/qplatformnativeinterface.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <functional>

namespace pellavo::test {

// Resizes the offscreen platform's screen (its configuration of screens).
inline void setDesktop(QSize size) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    ASSERT_TRUE(native);
    using Get = QJsonObject (*)(QPlatformNativeInterface*);
    using Set = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    const auto get = reinterpret_cast<Get>(native->nativeResourceForIntegration("configuration"));
    const auto set = reinterpret_cast<Set>(native->nativeResourceForIntegration("setConfiguration"));
    ASSERT_TRUE(get && set) << "the desktop is resized on the offscreen platform";
    QJsonObject config = get(native);
    QJsonArray screens = config.value(QStringLiteral("screens")).toArray();
    ASSERT_FALSE(screens.isEmpty());
    QJsonObject first = screens.at(0).toObject();
    first[QStringLiteral("width")] = size.width();
    first[QStringLiteral("height")] = size.height();
    screens[0] = first;
    config[QStringLiteral("screens")] = screens;
    set(config, native);
    // The platform tells the change as a window-system event.
    for (int i = 0; i < 100 && QGuiApplication::primaryScreen()->availableGeometry().size() != size; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), size);
}

// The look a desktop gives programs: its widget style and its type. The
// tests' offscreen desktop gives Fusion in 9 points; a VNC desktop gives the
// Windows style in 12 points (16-pixel type), and every screen must fit
// 1024x768 in either.
struct DesktopLook {
    const char* style;
    int pointSize;
    const char* name;
};
inline constexpr DesktopLook kOffscreenLook{"fusion", 9, "offscreen"};
inline constexpr DesktopLook kVncLook{"windows", 12, "vnc"};
inline constexpr DesktopLook kDesktopLooks[] = {kOffscreenLook, kVncLook};

// Gives the program that look for the life of the object, and its own back
// afterwards.
class ScopedDesktopLook {
public:
    explicit ScopedDesktopLook(const DesktopLook& look)
        : m_style(QApplication::style()->name()), m_font(QApplication::font()) {
        QApplication::setStyle(QString::fromLatin1(look.style));
        QFont f = m_font;
        f.setPointSize(look.pointSize);
        QApplication::setFont(f);
        QCoreApplication::processEvents();
    }
    ~ScopedDesktopLook() {
        QApplication::setStyle(m_style);
        QApplication::setFont(m_font);
        QCoreApplication::processEvents();
    }
    ScopedDesktopLook(const ScopedDesktopLook&) = delete;
    ScopedDesktopLook& operator=(const ScopedDesktopLook&) = delete;

private:
    QString m_style;
    QFont m_font;
};

// The desktop at a size for the life of the object, and at the one it had
// afterwards.
class ScopedDesktop {
public:
    explicit ScopedDesktop(QSize size) : m_was(QGuiApplication::primaryScreen()->availableGeometry().size()) {
        setDesktop(size);
    }
    ~ScopedDesktop() { setDesktop(m_was); }
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;

private:
    QSize m_was;
};

// Runs f at each desktop of the farm offices (1024x768 and 1366x768) in each
// look, with the desktop and the look set for the call: f gets the look, the
// desktop's width, its available area and a name for both ("vnc-1024").
inline void forEachDesktop(const std::function<void(const DesktopLook&, int, const QRect&, const QString&)>& f) {
    for (const DesktopLook& look : kDesktopLooks) {
        ScopedDesktopLook aspecto(look);
        for (const int ancho : {1024, 1366}) {
            ScopedDesktop escritorio(QSize(ancho, 768));
            const QString donde = QString::fromLatin1(look.name) + QLatin1Char('-') + QString::number(ancho);
            SCOPED_TRACE(donde.toStdString());
            f(look, ancho, QGuiApplication::primaryScreen()->availableGeometry(), donde);
        }
    }
}

}  // namespace pellavo::test
