// SPDX-License-Identifier: GPL-3.0-or-later
// The "Form" object: a window's named widgets and their properties.
#include "ComponentScriptlet.h"
#include "ScriptHarness.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

using namespace quillor;
using quillor::test::ScriptHarness;

namespace {

// A window with a timer inside a panel, as widgets sit inside layouts.
struct FormFixture {
    // window owns panel and panel owns timer through QObject parenthood, so the timer sits two
    // levels below the window, and the window's destructor deletes both.
    QObject window;
    QObject *panel = new QObject(&window);
    QTimer *timer = new QTimer(panel);
    ScriptHarness h;

    FormFixture()
    {
        window.setObjectName("FormMain");
        panel->setObjectName("PanelTop");
        timer->setObjectName("TimerRetry");
        timer->setInterval(1500);
        timer->setTimerType(Qt::CoarseTimer);
        // The scriptlet is rooted at window and registered under the name "Form".
        h.script.AddScriptlet(TComponentScriptlet::Create(&window, "Form"));
    }
};

} // namespace

TEST(ComponentScriptlet, ReadsNamedWidgetsAndTheirProperties)
{
    FormFixture f;
    // TimerRetry is reached directly from Form even though it is a grandchild, names match in any
    // case, an enum property reads as its key name, and an unknown name gives undefined.
    f.h.Run("Host.Echo(Form.TimerRetry.interval);\n"
            "Host.Echo(form.timerretry.INTERVAL);\n"           // names without regard to case
            "Host.Echo(Form.PanelTop.TimerRetry.singleShot);\n" // and through the panel
            "Host.Echo(Form.TimerRetry.timerType);\n"
            "Host.Echo(Form.objectName);\n"
            "Host.Echo(typeof Form.NoSuchThing);");
    EXPECT_TRUE(f.h.errors.empty()) << f.h.FirstErrorMessage().toStdString();
    EXPECT_EQ(f.h.echoes,
              (QStringList{"1500", "1500", "false", "CoarseTimer", "FormMain", "undefined"}));
}

TEST(ComponentScriptlet, WritesProperties)
{
    FormFixture f;
    // The last write assigns to a widget itself: no error, and the panel keeps its name.
    f.h.Run("Form.TimerRetry.Interval = 250;\n"
            "Form.TimerRetry.timerType = 'PreciseTimer';\n"
            "Form.TimerRetry.objectName = 'TimerRenamed';\n"
            "Form.PanelTop = 'ignored';");
    EXPECT_TRUE(f.h.errors.empty()) << f.h.FirstErrorMessage().toStdString();
    EXPECT_EQ(f.timer->interval(), 250);
    EXPECT_EQ(f.timer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(f.timer->objectName(), "TimerRenamed");
    EXPECT_EQ(f.panel->objectName(), "PanelTop");
}

TEST(ComponentScriptlet, WritesThatCannotBeDoneAreScriptErrors)
{
    const char *const writes[] = {
        "Form.TimerRetry.active = true;", // read-only
        "Form.TimerRetry.NoSuchThing = 5;",
        "Host.Echo = 5;",                // a method
    };
    for (const char *text : writes) {
        SCOPED_TRACE(text);
        FormFixture f;
        f.h.Run(QStringLiteral("\n") + QString::fromLatin1(text));
        ASSERT_EQ(f.h.errors.size(), 1u);
        EXPECT_EQ(f.h.errors[0].Line, 1u);
    }
}

TEST(ComponentScriptlet, ADestroyedWidgetHasNoMembers)
{
    FormFixture f;
    // Deletes the timer while the script still holds a reference to it.
    f.h.host->OnEcho = [&](THostScriptlet &, const QString &) { delete f.timer; };
    f.h.Run("var timer = Form.TimerRetry;\n"
            "Host.Echo('delete it');\n"
            "Host.Alert(typeof timer.interval);");
    EXPECT_TRUE(f.h.errors.empty()) << f.h.FirstErrorMessage().toStdString();
    EXPECT_EQ(f.h.alerts, QStringList{"undefined"});
}

// What scripts cannot express: several names at once, a member used the
// wrong way, a write without a value.
TEST(ComponentScriptlet, DispatchRefusals)
{
    QObject window;
    QTimer timer(&window);
    timer.setObjectName("TimerRetry");
    ScriptletPtr form = TComponentScriptlet::Create(&window, "Form");
    ScriptletPtr host = std::make_shared<THostScriptlet>();

    int id = 0;
    // Both a list of two names and an empty list are refused.
    EXPECT_FALSE(form->GetIDsOfNames({"TimerRetry", "interval"}, id));
    EXPECT_FALSE(form->GetIDsOfNames({}, id));
    ASSERT_TRUE(form->GetIDOfName("timerretry", id));
    // Widget IDs are negative, and Properties lists the widget name in upper case.
    EXPECT_LT(id, 0);
    EXPECT_EQ(form->Properties(), QStringList{"TIMERRETRY"});

    QVariant result;
    // A put with no argument is a bad parameter count; a method call or get and put together are
    // refused as bad indexes.
    EXPECT_EQ(form->Invoke(id, dfPropertyPut, {}, result), TDispatchResult::drBadParamCount);
    EXPECT_EQ(form->Invoke(id, dfMethod, {}, result), TDispatchResult::drBadIndex);
    EXPECT_EQ(form->Invoke(id, dfPropertyGet | dfPropertyPut, {}, result), TDispatchResult::drBadIndex);
    EXPECT_EQ(form->Invoke(id, dfPropertyGet, {}, result), TDispatchResult::drOk);
    EXPECT_EQ(result.value<ScriptletPtr>()->Name(), "TimerRetry");

    ASSERT_TRUE(host->GetIDOfName("writetext", id));
    // WriteText is a method ID; a plain property get is refused, and it needs dfMethod.
    EXPECT_EQ(id, TScriptlet::MethodIdBase + 4);
    EXPECT_EQ(host->Invoke(id, dfPropertyGet, {}, result), TDispatchResult::drBadIndex);
    EXPECT_EQ(host->Invoke(id, dfMethod | dfPropertyGet, {}, result), TDispatchResult::drOk);
}
