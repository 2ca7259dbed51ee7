// The app tests need a QApplication around every test; listing the tests needs none, and must
// work where there is no display. The window's remembered settings and its archive (in the data
// folder) go to temporary places, emptied before every test, so that no test sees the user's or
// another test's settings or pages, and no test writes into the user's own folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "app/base/user_settings.h"

namespace {

class ForgetSettings final : public testing::EmptyTestEventListener {
  public:
    explicit ForgetSettings(QString dataFolder) : dataFolder_(std::move(dataFolder)) {}

  private:
    void OnTestStart(const testing::TestInfo&) override {
        PelorandSettings().clear();
        QDir(dataFolder_).removeRecursively();
        QDir().mkpath(dataFolder_);
    }

    QString dataFolder_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir dataPlace;
    if (!dataPlace.isValid()) return 1;
    const QString dataFolder = dataPlace.filePath("data");
    // The window's archive goes to the data folder, which follows XDG_DATA_HOME.
    qputenv("XDG_DATA_HOME", dataFolder.toLocal8Bit());
    QApplication app(argc, argv);
    // Closing a window in a test must not end the application under the tests.
    QApplication::setQuitOnLastWindowClosed(false);
    const QTemporaryDir settingsPlace;
    if (!settingsPlace.isValid()) return 1;
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, settingsPlace.path());
    }
    testing::UnitTest::GetInstance()->listeners().Append(new ForgetSettings(dataFolder));
    return RUN_ALL_TESTS();
}
