// Input > Device: the layer's recording devices by name, the one chosen is the one a sound-card
// run records from (found by name, wherever the layer lists it now), and a chosen device that is
// not there ends the Start with a box that names it and says what to do.
#include <QAction>
#include <QLabel>
#include <QMenu>

#include "app/main/device_menu.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

const std::vector<wavein::DeviceInfo> kDevices = {
    {0, "HDA Intel PCH: ALC892 Analog (hw:0,0)"},
    {3, "USB Audio: Mic & Line (hw:1,0)"},
    {5, "pulse"},
};

// The menu's entries as shown, "*" before the checked one, "-" for a separator, "(off)" after a
// disabled one.
std::vector<std::string> Entries(QMenu& menu) {
    std::vector<std::string> entries;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            entries.push_back("-");
            continue;
        }
        std::string entry = (action->isChecked() ? "*" : "") + action->text().toStdString();
        if (!action->isEnabled()) entry += " (off)";
        entries.push_back(entry);
    }
    return entries;
}

QAction* EntryFor(QMenu& menu, const QString& name) {
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->data().toString() == name && action->isEnabled())
            return action;
    }
    return nullptr;
}

class DeviceChoiceTest : public MainWindowTest {
  protected:
    QMenu& Menu() { return *main.devices().Device1; }
    // As the user opens the menu: the layer is asked again.
    void OpenMenu() { emit Menu().aboutToShow(); }
    QString Panel() { return main.findChild<QLabel*>("Panel4")->text(); }
};

TEST_F(DeviceChoiceTest, ListsTheLayersDevicesByNameEachTimeItOpens) {
    EXPECT_EQ(Entries(Menu()), (std::vector<std::string>{"*Default device", "-"}));
    driver.SetInputDevices(kDevices);
    OpenMenu();
    EXPECT_EQ(Entries(Menu()), (std::vector<std::string>{
                                   "*Default device", "-", "HDA Intel PCH: ALC892 Analog (hw:0,0)",
                                   "USB Audio: Mic && Line (hw:1,0)", "pulse"}));
    // Unplugged while the menu was closed.
    driver.SetInputDevices({kDevices[0]});
    OpenMenu();
    EXPECT_EQ(Entries(Menu()), (std::vector<std::string>{"*Default device", "-",
                                                         "HDA Intel PCH: ALC892 Analog (hw:0,0)"}));
}

TEST_F(DeviceChoiceTest, ASoundCardRunRecordsFromTheChosenDevice) {
    const struct {
        const char* name;
        std::vector<wavein::DeviceInfo> listed;
        QString chosen;
        std::uint32_t opened;
        QString panel;
    } cases[] = {
        {"the default", kDevices, "", wavein::kDefaultDevice, "Sound card \u2013 running, 0 pages"},
        {"a listed device", kDevices, "USB Audio: Mic & Line (hw:1,0)", 3,
         "Sound card: USB Audio: Mic & Line (hw:1,0) \u2013 running, 0 pages"},
        {"the same device at another place in the list",
         {kDevices[2], {7, "USB Audio: Mic & Line (hw:1,0)"}},
         "USB Audio: Mic & Line (hw:1,0)",
         7,
         "Sound card: USB Audio: Mic & Line (hw:1,0) \u2013 running, 0 pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.SetInputDevices(kDevices);
        OpenMenu();
        if (c.chosen.isEmpty()) {
            EntryFor(Menu(), "")->trigger();
        } else {
            EntryFor(Menu(), c.chosen)->trigger();
        }
        EXPECT_EQ(main.devices().chosen(), c.chosen);
        driver.SetInputDevices(c.listed);
        Press();
        ASSERT_TRUE(driver.IsOpen());
        EXPECT_EQ(driver.OpenedDevice(), c.opened);
        EXPECT_EQ(Panel(), c.panel);
        // No other device may be chosen while one records.
        EXPECT_FALSE(Menu().isEnabled());
        Press();
        EXPECT_TRUE(Menu().isEnabled());
    }
}

TEST_F(DeviceChoiceTest, AChosenDeviceThatIsNotThereEndsTheStartWithABoxNamingIt) {
    driver.SetInputDevices(kDevices);
    OpenMenu();
    EntryFor(Menu(), "pulse")->trigger();
    driver.SetInputDevices({kDevices[0]});
    Press();
    const std::vector<QMessageBox*> boxes = ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text(),
              "The recording device \"pulse\" is not present. Connect it, or choose another under "
              "Input > Device.");
    CloseErrorBoxes();
    EXPECT_EQ(driver.Calls(FakeWaveIn::Call::Open), 0);
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_FALSE(LampLit());
    EXPECT_FALSE(main.runActive());
    EXPECT_EQ(Panel(),
              "Sound card: pulse \u2013 cannot record; check the device, or choose another under "
              "Input > Device");
    // The choice is kept, shown as absent, until the user makes another.
    OpenMenu();
    EXPECT_EQ(Entries(Menu()), (std::vector<std::string>{"Default device", "-",
                                                         "HDA Intel PCH: ALC892 Analog (hw:0,0)",
                                                         "*pulse (not present) (off)"}));
    EntryFor(Menu(), "")->trigger();
    EXPECT_EQ(Panel(), "Sound card");
}

}  // namespace
}  // namespace apptest
