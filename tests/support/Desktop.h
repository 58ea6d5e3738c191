// The offscreen platform's desktop at a size of the farm offices' screens.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/qpa/qplatformnativeinterface.h>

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

}  // namespace pellavo::test

namespace pellavo::test {

// The desktop at a size while it lives; the size before comes back after.
class ScopedDesktop {
public:
    explicit ScopedDesktop(QSize size) : m_before(QGuiApplication::primaryScreen()->availableGeometry().size()) {
        setDesktop(size);
    }
    ~ScopedDesktop() { setDesktop(m_before); }
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;

private:
    QSize m_before;
};

}  // namespace pellavo::test
