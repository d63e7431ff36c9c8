/*
 * Tests the settings dialog against the config layer. Each test points the config home at its own
 * temporary folder and swaps in an in-memory credential store, and prompts::Script answers every
 * question and file prompt while recording messages and questions as "title|text". The dialog
 * fills its fields from the settings it is given, or from the stored file. collect() turns the
 * fields back into a settings document, accept() checks the values before saving, and reject()
 * writes nothing. Presets, profiles, the logo and the accent colour are driven by calling the
 * dialog's slots directly.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

#include "../config/fake_credentials.h"
#include "common/doc.h"
#include "config/settings.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/widgets/prompts.h"

using corvalith::Doc;
using namespace corvalith::ui;
namespace config = corvalith::config;

namespace {

// Each test gets its own settings folder and an in-memory credential store; no box opens.
class SettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_config.isValid());
        // The config home is set before any dialog is built, so settings paths resolve inside the
        // temporary folder.
        qputenv("XDG_CONFIG_HOME", _config.path().toUtf8());
        // The vault is shared with the fake store, so tests can read the stored secrets and switch
        // the store's availability.
        vault = std::make_shared<config::FakeVault>();
        config::set_credential_store(std::make_unique<config::FakeCredentialStore>(vault));
    }
    // The store is reset, so the next test does not use this test's fake.
    void TearDown() override { config::set_credential_store(nullptr); }

    QString settings_file() const { return _config.filePath("Corvalith/settings.json"); }
    QString folder_file(const QString& name) const { return _config.filePath("Corvalith/" + name); }
    // An unreadable or missing file reads as empty contents.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write_settings(const QByteArray& text) const
    {
        // This writes straight to the path the config layer uses, so a dialog built afterwards
        // loads this text.
        QFile file(config::settings_path().c_str());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir _config;
    std::shared_ptr<config::FakeVault> vault;
    // As a member, the script lives for the whole test, so every prompt raised during the test is
    // scripted.
    prompts::Script script;
};

// These helpers cast the dialog's input for a group and key to the expected widget type; a field
// of another type gives null.
QDoubleSpinBox* number(const SettingsDialog& dialog, const char* group, const char* key)
{
    return qobject_cast<QDoubleSpinBox*>(dialog.input(group, key));
}

QLineEdit* text_field(const SettingsDialog& dialog, const char* group, const char* key)
{
    return qobject_cast<QLineEdit*>(dialog.input(group, key));
}

QCheckBox* check_box(const SettingsDialog& dialog, const char* group, const char* key)
{
    return qobject_cast<QCheckBox*>(dialog.input(group, key));
}

} // namespace

// A PrintTo inside Qt's namespace is found by argument-dependent lookup, so gtest prints QStrings
// as quoted text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

TEST_F(SettingsDialogTest, PercentsAreShownAsPercentsAndStoredAsFractions)
{
    Doc settings = config::default_settings();
    settings["dcma"]["logic_pct"] = 0.05;
    SettingsDialog dialog(nullptr, settings);
    EXPECT_EQ(dialog.windowTitle(), "Settings — Thresholds");
    EXPECT_EQ(dialog.tabs()->count(), 8);
    EXPECT_EQ(dialog.tabs()->tabText(3), "DCMA Weights");

    QDoubleSpinBox* logic = number(dialog, "dcma", "logic_pct");
    ASSERT_NE(logic, nullptr);
    // The stored fraction 0.05 is shown as a percentage with one decimal.
    EXPECT_EQ(logic->text(), "5.0%");
    EXPECT_EQ(logic->toolTip(), "Max % of activities allowed to have a missing predecessor or successor.");

    // The spin box holds percent values, so 7.5 is collected as the fraction 0.075.
    logic->setValue(7.5);
    number(dialog, "dcma", "lag_pct")->setValue(33.3);
    number(dialog, "dcma", "high_float_days")->setValue(44);
    const Doc collected = dialog.collect();
    EXPECT_EQ(collected["dcma"]["logic_pct"], Doc(0.075));
    EXPECT_EQ(collected["dcma"]["lag_pct"], Doc(0.333));
    // A whole number typed in a double spin box is collected as a double, so it is written as
    // 44.0.
    EXPECT_EQ(corvalith::dump_json(collected["dcma"]["high_float_days"]), "44.0");
    // Integer settings stay integers when collected.
    EXPECT_TRUE(collected["sq"]["logic_density_max"].is_number_integer());
    EXPECT_EQ(collected["dcma_weights"]["7"], Doc(1.0));
    // collect() covers only what the dialog edits, so recent_files is left out.
    EXPECT_FALSE(collected.contains("recent_files"));
}

// OK writes what the dialog edits and keeps what it does not: the `ui` group, the DCMA switches without a field and
// keys the dialog does not know. The two secrets go to the credential store, never into the file.
TEST_F(SettingsDialogTest, OkKeepsWhatTheDialogDoesNotEditAndNoSecretInTheFile)
{
    // The stored file holds a ui group, DCMA switches that have no field in the dialog, and a key
    // the dialog does not know.
    write_settings(R"({"ui": {"theme": "light", "dashboard_split": [300, 500]},
                       "dcma": {"exempt_milestones_high_float": true, "future_threshold": 7},
                       "recent_files": []})");
    // With no settings passed in, the dialog loads the stored file.
    SettingsDialog dialog;
    number(dialog, "dcma", "logic_pct")->setValue(12.5);
    text_field(dialog, "sharing", "slack_webhook_url")->setText("https://hooks.slack.com/services/T1/B2/secret-hook");
    text_field(dialog, "sharing", "email_smtp_password")->setText("pa55-secret");
    text_field(dialog, "branding", "firm_name")->setText("  Acme Co.  ");
    QCheckBox* ask = check_box(dialog, "risk", "ask_before_poor_logic"); // on the DCMA tab, on by default
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->isChecked());
    ask->setChecked(false);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    const QByteArray file = read(settings_file());
    EXPECT_FALSE(file.contains("secret-hook"));
    EXPECT_FALSE(file.contains("pa55-secret"));
    // Each secret is kept in the vault under its own key name.
    EXPECT_EQ(vault->entries["email_smtp_password"], "pa55-secret");
    EXPECT_EQ(vault->entries["slack_webhook_url"], "https://hooks.slack.com/services/T1/B2/secret-hook");

    const Doc stored = Doc::parse(file.toStdString());
    EXPECT_EQ(stored["ui"]["theme"], "light");
    EXPECT_EQ(stored["ui"]["dashboard_split"], Doc::array({300, 500}));
    EXPECT_EQ(stored["dcma"]["exempt_milestones_high_float"], true);
    EXPECT_EQ(stored["dcma"]["future_threshold"], 7);
    EXPECT_EQ(stored["dcma"]["logic_pct"], Doc(0.125));
    // Surrounding spaces are trimmed from the firm name when it is saved.
    EXPECT_EQ(stored["branding"]["firm_name"], "Acme Co.");
    EXPECT_EQ(stored["risk"]["ask_before_poor_logic"], false);
    EXPECT_EQ(dialog.get_settings()["dcma"]["logic_pct"], Doc(0.125));
}

TEST_F(SettingsDialogTest, CancelSavesNothing)
{
    SettingsDialog dialog;
    number(dialog, "dcma", "logic_pct")->setValue(50);
    dialog.reject();
    EXPECT_FALSE(QFile::exists(settings_file()));
    // After a reject, get_settings still returns the value the dialog started with.
    EXPECT_EQ(dialog.get_settings()["dcma"]["logic_pct"], config::default_settings()["dcma"]["logic_pct"]);
}

TEST_F(SettingsDialogTest, WeightPresetsApplySaveAndRefuseToDeleteBuiltIns)
{
    SettingsDialog dialog;
    QComboBox* presets = dialog.weight_preset_box();
    EXPECT_EQ(presets->itemText(0), "Standard");
    presets->setCurrentText("Aggressive");
    dialog.apply_weight_preset();
    // Preset weights show with two decimals.
    EXPECT_EQ(number(dialog, "dcma_weights", "7")->text(), "3.00");
    EXPECT_EQ(number(dialog, "dcma_weights", "4")->text(), "1.00");
    EXPECT_EQ(script.messages.takeLast(),
              "Weight Profile|Loaded preset: Aggressive. Click OK to apply, Cancel to discard.");
    EXPECT_FALSE(QFile::exists(settings_file())); // nothing saved until OK

    presets->setCurrentText("Standard");
    dialog.delete_weight_preset();
    EXPECT_EQ(script.messages.takeLast(), "Weight Profile|Built-in presets cannot be deleted.");
    // Refusing to delete a built-in preset asks no question.
    EXPECT_TRUE(script.questions.isEmpty());

    // A built-in name cannot be taken; an own preset is saved, selected, and deleted after a Yes.
    script.answer(" Lenient ");
    dialog.save_weight_preset();
    EXPECT_EQ(script.messages.takeLast(), "Weight Profile Error|'Lenient' is a built-in preset; pick a different name");
    number(dialog, "dcma_weights", "2")->setValue(2.5);
    script.answer(" Site Rules ");
    dialog.save_weight_preset();
    EXPECT_EQ(script.messages.takeLast(), "Weight Profile|Saved preset: Site Rules");
    EXPECT_EQ(presets->currentText(), "Site Rules");
    // The saved preset can be read back through the config layer by its name.
    EXPECT_DOUBLE_EQ(config::load_weight_profile("Site Rules")["2"].get<double>(), 2.5);

    // Answering No keeps the preset.
    script.answer(false);
    dialog.delete_weight_preset();
    EXPECT_EQ(script.questions.takeLast(), "Delete Weight Profile|Delete preset 'Site Rules'?");
    EXPECT_NE(presets->findText("Site Rules"), -1);
    script.answer(true);
    dialog.delete_weight_preset();
    EXPECT_EQ(presets->findText("Site Rules"), -1);
}

TEST_F(SettingsDialogTest, ProfilesLoadSaveAndDelete)
{
    SettingsDialog dialog;
    QComboBox* profiles = dialog.profile_box();
    // With no profiles saved, the box is disabled and shows a placeholder.
    EXPECT_FALSE(profiles->isEnabled());
    EXPECT_EQ(profiles->currentText(), "— no saved profiles —");
    // Loading or deleting with no profile does nothing and raises no prompt.
    dialog.load_profile();
    dialog.delete_profile();
    EXPECT_TRUE(script.messages.isEmpty());
    EXPECT_TRUE(script.questions.isEmpty());

    number(dialog, "dcma", "logic_pct")->setValue(20);
    script.answer("   "); // a blank name ends it
    dialog.save_profile();
    EXPECT_TRUE(script.messages.isEmpty());
    script.answer("  Owner A ");
    dialog.save_profile();
    EXPECT_EQ(script.messages.takeLast(), "Profile Saved|Saved profile: Owner A");
    EXPECT_TRUE(profiles->isEnabled());
    EXPECT_EQ(profiles->currentText(), "Owner A");

    number(dialog, "dcma", "logic_pct")->setValue(1);
    dialog.load_profile();
    // Loading the profile restores the 20 it was saved with, over the 1 typed just before.
    EXPECT_EQ(number(dialog, "dcma", "logic_pct")->value(), 20.0);
    EXPECT_EQ(script.messages.takeLast(),
              "Profile Loaded|Loaded profile: Owner A\n\nClick OK to apply, or Cancel to discard.");
    // Loading a profile only fills the fields; nothing is written until OK.
    EXPECT_FALSE(QFile::exists(settings_file()));

    script.answer(true);
    dialog.delete_profile();
    EXPECT_EQ(script.questions.takeLast(), "Delete Profile|Delete profile 'Owner A'?");
    // Deleting the only profile disables the box again.
    EXPECT_FALSE(profiles->isEnabled());
    EXPECT_TRUE(config::list_profiles().empty());
}

// Choosing a logo installs it at once; Cancel does not undo that. Clear and OK remove it.
TEST_F(SettingsDialogTest, LogoStaysInstalledAfterCancelAndGoesWithClearAndOk)
{
    QTemporaryDir pictures;
    const QString source = pictures.filePath("Acme Logo.PNG");
    // The image is 200 by 100 pixels, so a preview 60 pixels high shows it was scaled.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(source, "PNG"));

    {
        SettingsDialog dialog;
        EXPECT_EQ(dialog.logo_label()->text(), "(no logo selected)");
        script.answer(source);
        dialog.choose_logo();
        // The logo is installed under a fixed name, whatever the source file was called.
        EXPECT_EQ(dialog.logo_label()->text(), "firm_logo.png");
        EXPECT_EQ(dialog.logo_preview()->pixmap().height(), 60);
        dialog.reject();
    }
    // The dialog is gone after reject, but the installed file stays.
    EXPECT_TRUE(QFile::exists(folder_file("firm_logo.png")));

    // A new dialog finds the installed logo.
    SettingsDialog again;
    EXPECT_EQ(again.logo_label()->text(), "firm_logo.png");
    again.clear_logo();
    EXPECT_EQ(again.logo_label()->text(), "(no logo selected)");
    EXPECT_TRUE(again.logo_preview()->pixmap().isNull());
    EXPECT_TRUE(QFile::exists(folder_file("firm_logo.png"))); // only OK removes it
    again.accept();
    EXPECT_FALSE(QFile::exists(folder_file("firm_logo.png")));
    // OK also blanks the logo path in the saved settings.
    EXPECT_EQ(config::load_settings()["branding"]["logo_path"], "");

    // A path that does not exist raises an error message.
    script.answer(pictures.filePath("missing.png"));
    again.choose_logo();
    EXPECT_TRUE(script.messages.takeLast().startsWith("Logo Error|Logo file not found: "));
}

TEST_F(SettingsDialogTest, AccentColorFromThePicker)
{
    SettingsDialog dialog;
    EXPECT_EQ(dialog.accent_color(), "#1e2229");
    script.answer(QStringLiteral("#A1B2C3"));
    dialog.pick_color();
    // The colour question offers the current colour as its default.
    EXPECT_EQ(script.questions.takeLast(), "Pick Accent Color|#1e2229");
    // The chosen colour is stored in lower case.
    EXPECT_EQ(dialog.accent_color(), "#a1b2c3");
    dialog.pick_color(); // cancelled: no answer left
    EXPECT_EQ(dialog.accent_color(), "#a1b2c3");
    EXPECT_EQ(dialog.collect()["branding"]["accent_color"], "#a1b2c3");
}

TEST_F(SettingsDialogTest, ResetDefaultsAfterAYes)
{
    Doc settings = config::default_settings();
    // These settings differ from the defaults, so the reset below can be seen in each field.
    settings["sharing"]["email_smtp_host"] = "mail.example.org";
    settings["sharing"]["email_smtp_port"] = 25;
    settings["sharing"]["email_use_tls"] = false;
    settings["dcma"]["logic_pct"] = 0.2;
    SettingsDialog dialog(nullptr, settings);
    auto* port = qobject_cast<QSpinBox*>(dialog.input("sharing", "email_smtp_port"));
    EXPECT_EQ(port->value(), 25);
    EXPECT_FALSE(check_box(dialog, "sharing", "email_use_tls")->isChecked());

    // No answer is queued, so the confirmation counts as No and every field keeps its value.
    dialog.reset_defaults(); // No
    EXPECT_EQ(script.questions.takeLast(), "Reset Defaults|Restore all thresholds to factory DCMA defaults?");
    EXPECT_EQ(port->value(), 25);

    script.answer(true);
    dialog.reset_defaults();
    EXPECT_EQ(text_field(dialog, "sharing", "email_smtp_host")->text(), "");
    // After a Yes, the fields show the defaults: no SMTP host, port 587 and TLS on.
    EXPECT_EQ(port->value(), 587);
    EXPECT_TRUE(check_box(dialog, "sharing", "email_use_tls")->isChecked());
    EXPECT_EQ(number(dialog, "dcma", "logic_pct")->text(), "5.0%");
    // Reset changes only the fields; nothing is saved.
    EXPECT_FALSE(QFile::exists(settings_file()));
}

// What a field starts from when the stored value is missing or of another kind.
TEST_F(SettingsDialogTest, FillsMissingAndOddValuesWithTheirFallbacks)
{
    // The values are of the wrong kind, empty or missing; the dcma group is absent altogether.
    const Doc settings = {
        {"sharing", {{"email_smtp_port", "not a port"}, {"email_use_tls", ""}}},
        {"reports", {{"include_cost", false}}},
        {"snapshots", {{"max_age_days", ""}, {"max_per_project", "12"}}},
        {"dcma_weights", {{"3", "heavy"}, {"5", 0}}},
        {"branding", {{"accent_color", "not a colour"}}},
    };
    SettingsDialog dialog(nullptr, settings);
    // A port that is not a number falls back to 587.
    EXPECT_EQ(qobject_cast<QSpinBox*>(dialog.input("sharing", "email_smtp_port"))->value(), 587);
    // An empty string for TLS falls back to on.
    EXPECT_TRUE(check_box(dialog, "sharing", "email_use_tls")->isChecked());
    EXPECT_FALSE(check_box(dialog, "reports", "include_cost")->isChecked());
    // A missing include_gantt starts checked.
    EXPECT_TRUE(check_box(dialog, "reports", "include_gantt")->isChecked());
    // An empty string gives 0 days.
    EXPECT_EQ(qobject_cast<QSpinBox*>(dialog.input("snapshots", "max_age_days"))->value(), 0);
    // Numeric text is read as its number.
    EXPECT_EQ(qobject_cast<QSpinBox*>(dialog.input("snapshots", "max_per_project"))->value(), 12);
    // A weight that is not a number falls back to 1.0, while a stored 0 is kept.
    EXPECT_EQ(number(dialog, "dcma_weights", "3")->value(), 1.0);
    EXPECT_EQ(number(dialog, "dcma_weights", "5")->value(), 0.0);
    // With the dcma group absent, logic_pct starts at 0.
    EXPECT_EQ(number(dialog, "dcma", "logic_pct")->value(), 0.0);
    // A colour that does not parse falls back to the default accent.
    EXPECT_EQ(dialog.accent_color(), "#1e2229");
}

TEST_F(SettingsDialogTest, SaysWhereCredentialsAreKept)
{
    {
        // The first dialog is scoped so it is destroyed before the store is replaced.
        SettingsDialog dialog;
        EXPECT_TRUE(dialog.credential_note()->text().contains("system keyring"));
    }
    vault->available = false;
    // The store is reinstalled over a vault that reports itself unavailable.
    config::set_credential_store(std::make_unique<config::FakeCredentialStore>(vault));
    SettingsDialog dialog;
    EXPECT_TRUE(dialog.credential_note()->text().contains("kept for this session only"));
}

// A refused value is named under its field, its tab comes to the front, and nothing is written.
TEST_F(SettingsDialogTest, BadValuesAreNamedAtTheFieldAndNeverStored)
{
    struct Case {
        const char* key;
        const char* typed;
        const char* message_part;
    };
    const Case cases[] = {
        {"slack_webhook_url", "http://hooks.slack.com/services/T1/B2/x", "https://"},
        {"email_smtp_host", "smtp.example.com:25", "host name only"},
        {"email_from", "Scheduling Team", "one e-mail address"},
        {"email_to_default", "a@example.com, nobody", "\"nobody\" is not one"},
    };
    // Each case uses a fresh dialog, so one case's error cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SettingsDialog dialog;
        QLineEdit* field = text_field(dialog, "sharing", c.key);
        field->setText(c.typed);
        dialog.accept();
        // A refused value keeps the dialog open.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.tabs()->tabText(dialog.tabs()->currentIndex()), "Sharing");
        QLabel* error = dialog.field_error("sharing", c.key);
        EXPECT_FALSE(error->isHidden());
        EXPECT_TRUE(error->text().contains(c.message_part)) << error->text().toStdString();
        EXPECT_FALSE(QFile::exists(settings_file()));

        // An empty field is accepted, and the error label is hidden again.
        field->setText("");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(error->isHidden());
        // The saved file is removed, so the next case can check that nothing is written.
        QFile::remove(settings_file());
    }

    // A number field left empty keeps no value of its own: it is named, not silently stored as before.
    SettingsDialog dialog;
    QDoubleSpinBox* logic = number(dialog, "dcma", "logic_pct");
    // Emptying the spin box's line edit directly leaves value() with a number while the text is
    // empty.
    logic->findChild<QLineEdit*>()->setText("");
    // Switching to the last tab first shows that the refusal brings the DCMA tab, index 0, back to
    // the front.
    dialog.tabs()->setCurrentIndex(7);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.tabs()->currentIndex(), 0);
    EXPECT_EQ(dialog.field_error("dcma", "logic_pct")->text(), "Enter a number from 0 to 100.");
    EXPECT_FALSE(QFile::exists(settings_file()));
}

TEST_F(SettingsDialogTest, ASaveThatFailsKeepsTheDialogOpen)
{
    // The dialog loads from the valid folder before the config home is moved.
    SettingsDialog dialog;
    // The settings folder cannot be made: a file stands where its parent should be.
    QTemporaryDir other;
    const QString blocked = other.filePath("not-a-folder");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The new config home is a plain file, so the settings folder cannot be created beneath it.
    qputenv("XDG_CONFIG_HOME", blocked.toUtf8());
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_FALSE(script.messages.isEmpty());
    // The save fails with a message, and the dialog stays open.
    EXPECT_TRUE(script.messages.last().startsWith("Save Error|Could not save settings:\n"));
}
