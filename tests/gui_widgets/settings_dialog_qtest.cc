// The Settings dialog: OK and Cancel, the refusal of numbers out of range, the provider
// switch, the API-key test against a loopback provider, and a screenshot of each category.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/app_config.h"
#include "core/config_text.h"
#include "support/http_server.h"
#include "widget_test_support.h"
#include "widgets/settings_dialog.h"

namespace tarvelin::gui::testing {

using tarvelin::testing::Response;
using tarvelin::testing::TestHttpServer;

// Drives a real settings dialog through its controls and checks both what the user sees and what
// ends up in the AppConfig record handed to it. Before each test function init() builds a fresh
// record and dialog, and cleanup() destroys the dialog afterwards. The loopback server belongs to
// the test object instead, so its routes and its list of requests carry over from one test
// function to the next. Message boxes and replies arrive through the event loop, so the tests wait
// for them with QTRY_COMPARE.
class SettingsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Replacing config_ frees the former record, so a dialog still using it has to be gone first. A
  // test that calls init() itself must call cleanup() before it.
  void init() {
    config_ = std::make_unique<AppConfig>();
    config_->output_dir = "/srv/reports";
    config_->anthropic_api_key = "a-key";
    config_->anthropic_model = "claude-x";
    config_->openai_api_key = "o-key";
    config_->use_openai_analyzer = true;
    config_->max_pages = 500;
    // All provider addresses lead to the loopback server. The 300 ms reply used by the key test
    // stays well under both limits.
    dialog_ = std::make_unique<CSettingsDialog>(
        *config_, nullptr, Bases(),
        HttpGetLimits{std::chrono::milliseconds(2000), std::chrono::milliseconds(3000)});
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
  }

  void cleanup() { dialog_.reset(); }

  void controlsShowTheRecord() {
    QCOMPARE(Edit("output_dir")->text(), QStringLiteral("/srv/reports"));
    // init() sets neither the output type nor the similarity threshold, so the values expected for
    // them are AppConfig's defaults.
    QCOMPARE(Combo("output_type")->currentText(), QStringLiteral("html-folder"));
    QCOMPARE(Edit("max_pages")->text(), QStringLiteral("500"));
    QVERIFY(!Check("unlimited")->isChecked());
    // The threshold is shown with three decimals, so a stored 0.9512 would read 0.951 here.
    QCOMPARE(Edit("similarity")->text(), QStringLiteral("0.950"));
    QCOMPARE(dialog_->provider_combo()->currentText(), QStringLiteral("OpenAI"));
    QCOMPARE(dialog_->api_key_edit()->text(), QStringLiteral("o-key"));
    QCOMPARE(dialog_->api_key_edit()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog_->provider_hint()->text(), QStringLiteral("OpenAI"));
    // Only the General category shows at first.
    QVERIFY(Edit("output_dir")->isVisible());
    QVERIFY(!Edit("concurrent_requests")->isVisible());
  }

  // Both halves make the same edits to the three crawling controls, so the different outcome comes
  // from the button. The 20 expected after Cancel is the default, since init() leaves that field
  // alone.
  void okWritesTheControlsBackAndCancelLeavesTheRecord() {
    dialog_->ShowCategory(kCrawlingCategory);
    QVERIFY(Edit("concurrent_requests")->isVisible());
    Edit("concurrent_requests")->setText(QStringLiteral("8"));
    Check("spa")->setChecked(true);
    Check("unlimited")->setChecked(true);
    QTest::mouseClick(Button("Cancel"), Qt::LeftButton);
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    QCOMPARE(config_->concurrent_requests, 20u);
    QVERIFY(!config_->spa);
    QCOMPARE(config_->max_pages, 500u);

    // Cancel has closed the first dialog. A new record and dialog let the second half start from
    // unedited values.
    cleanup();
    init();
    dialog_->ShowCategory(kCrawlingCategory);
    Edit("concurrent_requests")->setText(QStringLiteral("8"));
    Check("spa")->setChecked(true);
    Check("unlimited")->setChecked(true);
    // Entry 0 means no provider. Choosing it switches the analyzer off but must not erase the
    // stored key, which is checked last.
    Combo("provider")->setCurrentIndex(0);
    QTest::mouseClick(Button("OK"), Qt::LeftButton);
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(config_->concurrent_requests, 8u);
    QVERIFY(config_->spa);
    // "Unlimited" is stored as an empty optional and wins over the 500 still stored from init().
    QCOMPARE(config_->max_pages, std::nullopt);
    QVERIFY(!config_->use_openai_analyzer);
    QCOMPARE(config_->openai_api_key, std::string("o-key"));
  }

  // OK without a change changes nothing, even what the controls cannot show as stored: a device
  // outside the list, two providers switched on, a threshold with four decimals.
  void okWithoutAChangeChangesNothing() {
    // The record is changed with no dialog alive, and the new dialog is built afterwards, so its
    // controls are filled from these values.
    dialog_.reset();
    config_->device = "CUDA";
    config_->use_anthropic_analyzer = true;
    config_->semantic_similarity_threshold = 0.9512f;
    // A separate copy is needed because the dialog writes into *config_ itself; comparing the
    // record with itself would find no difference.
    const AppConfig before = config_->Clone();
    CSettingsDialog dialog(
        *config_, nullptr, Bases(),
        HttpGetLimits{std::chrono::milliseconds(2000), std::chrono::milliseconds(3000)});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(DifferingConfigKeys(before, *config_).empty());
  }

  void aValueOutOfRangeIsRefusedWithAMessage() {
    // Starting on another category makes the jump visible: the dialog has to switch to the
    // semantic category by itself to show the refused field.
    dialog_->ShowCategory(kAdvancedCategory);
    Edit("query_limit")->setText(QStringLiteral("0"));
    // Created before the click so that it is ready when the message box opens.
    MessageBoxAnswerer answer(QMessageBox::Ok);
    QTest::mouseClick(Button("OK"), Qt::LeftButton);
    QTRY_COMPARE(answer.texts.size(), 1u);
    QCOMPARE(answer.texts.front(),
             QStringLiteral("Invalid value for query-limit. Must be a positive integer."));
    QVERIFY(dialog_->isVisible());
    QCOMPARE(dialog_->category_combo()->currentIndex(), kSemanticCategory);
    QVERIFY(Edit("query_limit")->isVisible());
    QCOMPARE(config_->query_limit, 10);
  }

  void changingTheProviderShowsItsStoredFields() {
    QComboBox* provider = dialog_->provider_combo();
    provider->setCurrentIndex(1);
    QCOMPARE(dialog_->api_key_edit()->text(), QStringLiteral("a-key"));
    QCOMPARE(dialog_->model_combo()->currentText(), QStringLiteral("claude-x"));
    QCOMPARE(dialog_->provider_hint()->text(), QStringLiteral("Anthropic"));
    // Text typed but not confirmed is dropped on a provider change: going to entry 2 and back
    // reloads "a-key" from the record, not "typed".
    dialog_->api_key_edit()->setText(QStringLiteral("typed"));
    provider->setCurrentIndex(2);
    provider->setCurrentIndex(1);
    QCOMPARE(dialog_->api_key_edit()->text(), QStringLiteral("a-key"));

    provider->setCurrentIndex(0);
    QCOMPARE(dialog_->provider_hint()->text(),
             QString::fromUtf8("No provider selected \u2014 analyzer will be disabled."));
    QVERIFY(!dialog_->api_key_edit()->isEnabled());
    QVERIFY(!dialog_->test_button()->isEnabled());
    QCOMPARE(dialog_->api_key_edit()->text(), QString());
  }

  void theKeyTestListsTheProvidersModelsWhileTheDialogStaysResponsive() {
    // The delay keeps the request out long enough for the busy state to be checked right after the
    // click.
    server_.route("GET", "/v1/models",
                  Response(200, R"({"data":[{"id":"gpt-b"},{"id":"gpt-a"},{"id":"GPT-C"}]})")
                      .after(std::chrono::milliseconds(300)));
    dialog_->ShowCategory(kProviderCategory);
    // Differs from the listed "gpt-b" in case alone. The match ignores case, and the box then
    // takes the provider's spelling.
    dialog_->model_combo()->setEditText(QStringLiteral("GPT-B"));
    MessageBoxAnswerer answer(QMessageBox::Ok);
    QTest::mouseClick(dialog_->test_button(), Qt::LeftButton);
    // Busy, not frozen: the window thread keeps running while the request is out.
    QVERIFY(dialog_->testing());
    QVERIFY(!dialog_->test_button()->isEnabled());
    QCOMPARE(dialog_->test_button()->text(), QStringLiteral("Testing..."));
    QVERIFY(!Button("OK")->isEnabled());
    QVERIFY(SaveScreenshot(*dialog_, QStringLiteral("settings_key_test_busy")));
    QTRY_COMPARE(answer.texts.size(), 1u);
    QCOMPARE(answer.texts.front(), QString::fromUtf8("Connection OK \u2014 loaded 3 models."));
    QCOMPARE(answer.icons.front(), QMessageBox::Information);
    QCOMPARE(dialog_->model_combo()->count(), 3);
    // The reply lists GPT-C last, so the list has been reordered, and not alphabetically without
    // regard to case, which would put gpt-a first.
    QCOMPARE(dialog_->model_combo()->itemText(0), QStringLiteral("GPT-C"));
    QCOMPARE(dialog_->model_combo()->currentText(), QStringLiteral("gpt-b"));
    QVERIFY(dialog_->test_button()->isEnabled());
    QVERIFY(Button("OK")->isEnabled());
    const auto requests = server_.requests();
    // The server is shared by the whole class, so this count also requires that no earlier test
    // function has sent a request.
    QCOMPARE(requests.size(), size_t{1});
    QCOMPARE(requests.front().header("Authorization"), std::optional<std::string>("Bearer o-key"));

    server_.route("GET", "/v1/models", Response(401, "{}"));
    QTest::mouseClick(dialog_->test_button(), Qt::LeftButton);
    QTRY_COMPARE(answer.texts.size(), 2u);
    QCOMPARE(answer.texts.back(), QStringLiteral("Authentication failed (HTTP 401). Check the "
                                                 "API key."));
    // A failed test keeps the models loaded by the one before it.
    QCOMPARE(dialog_->model_combo()->count(), 3);

    dialog_->api_key_edit()->clear();
    QTest::mouseClick(dialog_->test_button(), Qt::LeftButton);
    QTRY_COMPARE(answer.texts.size(), 3u);
    QCOMPARE(answer.texts.back(), QStringLiteral("Enter an API key first."));
    // Still the successful request and the 401: an empty key is refused before anything is sent.
    QCOMPARE(server_.requests().size(), size_t{2});
  }

  void screenshotsOfEachCategory() {
    // The order must match the category indices, because the loop uses one number for both the
    // category and the file name.
    const char* names[] = {"general", "llm_provider", "crawling", "semantic_analysis", "advanced"};
    for (int category = 0; category < 5; ++category) {
      dialog_->ShowCategory(category);
      QVERIFY(SaveScreenshot(*dialog_, QStringLiteral("settings_") + names[category]));
    }
  }

 private:
  ProviderBaseUrls Bases() const {
    const std::string base = server_.base_url();
    return {base, base, base, base};
  }
  // findChild also searches nested and hidden children, so fields of other categories are found
  // too. It returns null when no child of this type has the name, so names here must equal the
  // object names set in the dialog.
  QLineEdit* Edit(const char* name) {
    return dialog_->findChild<QLineEdit*>(QString::fromUtf8(name));
  }
  QComboBox* Combo(const char* name) {
    return dialog_->findChild<QComboBox*>(QString::fromUtf8(name));
  }
  QCheckBox* Check(const char* name) {
    return dialog_->findChild<QCheckBox*>(QString::fromUtf8(name));
  }
  // Compares the whole caption, so the caller must pass it exactly as the button holds it.
  QAbstractButton* Button(const char* text) {
    for (QAbstractButton* button : dialog_->findChildren<QAbstractButton*>()) {
      if (button->text() == QString::fromUtf8(text)) return button;
    }
    return nullptr;
  }

  TestHttpServer server_;
  std::unique_ptr<AppConfig> config_;
  // Declared after config_ so that it is destroyed first, while the record it refers to still
  // exists.
  std::unique_ptr<CSettingsDialog> dialog_;
};

}  // namespace tarvelin::gui::testing

QTEST_MAIN(tarvelin::gui::testing::SettingsDialogTest)
#include "settings_dialog_qtest.moc"
