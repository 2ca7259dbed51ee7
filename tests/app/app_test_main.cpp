// The app tests need a QApplication around every test; listing the tests needs none, and must
// work where there is no display. The window's remembered settings go to a temporary place,
// emptied before every test, so that no test sees the user's or another test's settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "app/tmain.h"

namespace {

class ForgetSettings final : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, TMain::kSettingsOrganisation,
                  TMain::kSettingsApplication)
            .clear();
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Closing a window in a test must not end the application under the tests.
    QApplication::setQuitOnLastWindowClosed(false);
    const QTemporaryDir settingsPlace;
    if (!settingsPlace.isValid()) return 1;
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, settingsPlace.path());
    }
    testing::UnitTest::GetInstance()->listeners().Append(new ForgetSettings);
    return RUN_ALL_TESTS();
}
