/*
 * Builds a fixed-size dialog at absolute positions and moves one set of values between the
 * configuration record and the widgets. The constructor creates the controls, fills them from the
 * record, reads them back as the baseline for OK, and connects the change signals last. Each
 * category's widgets sit in entries_, so switching category just shows and hides them over the
 * same area. The key test runs on worker_, whose joinable state doubles as the busy flag: it
 * blocks closing and a second test until the queued result is handled on the window thread.
 */
#include "widgets/settings_dialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpressionValidator>

#include "widgets/console_font.h"
#include "widgets/qt_text.h"

namespace tarvelin::gui {

namespace {

// The dialog is laid out in dialog units of its 9-point monospace font.
constexpr double kUnitX = 1.75;
constexpr double kUnitY = 1.875;

// Each edge is scaled and rounded on its own, so two rectangles sharing an edge in units meet
// without gap or overlap in pixels. QRect takes its second corner as inclusive, hence the - 1.
// Units(0, 0, 380, 215) scales to 665 by 403.125, so the corner is (664, 402) and the size 665 x
// 403. Adding 0.5 before the cast rounds to nearest for non-negative units only.
QRect Units(int left, int top, int right, int bottom) {
  const auto x = [](int units) { return static_cast<int>(units * kUnitX + 0.5); };
  const auto y = [](int units) { return static_cast<int>(units * kUnitY + 0.5); };
  return QRect(QPoint(x(left), y(top)), QPoint(x(right) - 1, y(bottom) - 1));
}

// The input column, in dialog units. Labels end at 110 and the buttons beside the inputs start at
// 314, which leaves a gap of 4 on both sides.
constexpr int kInputLeft = 114;
constexpr int kInputRight = 310;

// Set on the dialog, the sheet also reaches its children, including message boxes parented to it,
// since a type selector matches subclasses too.
const QString kStyle = QStringLiteral(
    "QDialog { background: #18181E; }"
    "QLabel, QCheckBox { color: #DCDCE4; background: transparent; }"
    "QLineEdit, QPlainTextEdit, QComboBox { background: #1E1E26; color: #DCDCE4;"
    " border: 1px solid #3C3C4B; padding: 0 3px; selection-background-color: #3C3C6B; }"
    "QLineEdit:disabled, QPlainTextEdit:disabled, QComboBox:disabled { color: #646473;"
    " border-color: #2D2D37; }"
    "QComboBox QAbstractItemView { background: #1E1E26; color: #DCDCE4;"
    " selection-background-color: #2A2A34; }"
    "QPushButton { background: #1E1E26; color: #DCDCE4; border: 1px solid #3C3C4B;"
    " padding: 0 6px; }"
    "QPushButton:hover { background: #262630; }"
    "QPushButton:disabled { color: #646473; border-color: #2D2D37; }"
    "QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #3C3C4B;"
    " background: #1E1E26; }"
    "QCheckBox::indicator:checked { background: #6366F1; }");

// There is no default branch: kNone leaves the switch and falls through to NoIcon.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

// The record is held by reference and must outlive the dialog, while the base URLs and limits are
// copied, so temporaries such as the default arguments are fine for them.
CSettingsDialog::CSettingsDialog(AppConfig& config, QWidget* parent, const ProviderBaseUrls& bases,
                                 const HttpGetLimits& limits)
    : QDialog(parent), config_(config), bases_(bases), limits_(limits) {
  setWindowTitle(QStringLiteral("Settings"));
  setModal(true);
  QFont font = ConsoleFont(10);
  font.setPixelSize(14);
  setFont(font);
  setStyleSheet(kStyle);
  setFixedSize(Units(0, 0, 380, 215).size());

  auto* category_label = new QLabel(QStringLiteral("Category:"), this);
  // Wider than the template's label: the monospace stand-in font runs wider than its original.
  category_label->setGeometry(Units(10, 10, 60, 20));
  category_ = new QComboBox(this);
  category_->setObjectName(QStringLiteral("category"));
  category_->setGeometry(Units(62, 7, 202, 20));
  // The position in this list is the category number given to ShowCategory, so its order has to
  // agree with the k...Category constants used in CreateControls.
  for (std::string_view name : kSettingsCategories) {
    category_->addItem(ToQString(name));
  }
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setGeometry(Units(268, 195, 318, 209));
  // Enter in a line edit presses this button, so it goes through the same checks in accept().
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setGeometry(Units(322, 195, 372, 209));
  connect(ok_, &QPushButton::clicked, this, &CSettingsDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &CSettingsDialog::reject);

  CreateControls();
  LoadControls();
  // What the controls show now is the record unchanged: OK writes back only what differs.
  opened_ = ReadControls();
  ShowCategory(0);
  // The index is -1 when a combo box has no selection; the range check keeps that from hiding
  // every row.
  connect(category_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0 && index < static_cast<int>(kSettingsCategories.size())) ShowCategory(index);
  });
  // Connected only after loading, because LoadControls calls OnProviderChanged itself and would
  // otherwise run it twice.
  connect(provider_, &QComboBox::currentIndexChanged, this, &CSettingsDialog::OnProviderChanged);
}

// Destroying a joinable std::thread terminates the program. The join also keeps this object alive
// until the worker has posted its result; a call still queued then is discarded with the QObject.
CSettingsDialog::~CSettingsDialog() {
  if (worker_.joinable()) worker_.join();
}

// Registers a row and hides it until ShowCategory picks its category. The label and button may be
// null; the widgets belong to the dialog as their parent, and entries_ only points at them.
void CSettingsDialog::Add(int category, QWidget* input, QWidget* label, QWidget* button) {
  entries_.push_back(Entry{category, input, label, button});
  for (QWidget* widget : {input, label, button}) {
    if (widget != nullptr) widget->hide();
  }
}

// The label starts 2 units below the row's top, beside its input. It isn't registered here: the
// caller has to hand it to Add, or it would stay visible in every category.
QLabel* CSettingsDialog::AddLabel(int row, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), this);
  label->setGeometry(Units(10, row + 2, 110, row + 14));
  return label;
}

QLineEdit* CSettingsDialog::AddEdit(int category, int row, const char* label_text, const char* name,
                                    bool digits) {
  QLabel* label = AddLabel(row, label_text);
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromUtf8(name));
  edit->setGeometry(Units(kInputLeft, row, kInputRight, row + 12));
  if (digits) {
    // The pattern also accepts an empty field and any number of digits, so missing or oversized
    // numbers are left to the check in accept().
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  }
  Add(category, edit, label, nullptr);
  return edit;
}

// The settings store the index of the chosen item, not its text, so the order of `items` carries
// meaning. The box is one unit taller than an edit at the top and at the bottom.
QComboBox* CSettingsDialog::AddComboBox(int category, int row, const char* label_text,
                                        const char* name, std::span<const std::string_view> items) {
  QLabel* label = AddLabel(row, label_text);
  auto* combo = new QComboBox(this);
  combo->setObjectName(QString::fromUtf8(name));
  combo->setGeometry(Units(kInputLeft, row - 1, kInputRight, row + 13));
  for (std::string_view item : items) {
    combo->addItem(ToQString(item));
  }
  Add(category, combo, label, nullptr);
  return combo;
}

// The box carries its own text, so its entry has no label and the label column stays empty.
QCheckBox* CSettingsDialog::AddCheckBox(int category, int row, const char* text, const char* name) {
  auto* box = new QCheckBox(QString::fromUtf8(text), this);
  box->setObjectName(QString::fromUtf8(name));
  box->setGeometry(Units(kInputLeft, row, kInputRight, row + 12));
  Add(category, box, nullptr, nullptr);
  return box;
}

// Call this after AddEdit has registered `target`: the button is attached by looking that entry
// up. Without a match no entry would hold the button, and it would stay hidden for good.
QPushButton* CSettingsDialog::AddBrowseButton(int row, QLineEdit* target,
                                              std::function<void()> browse) {
  auto* button = new QPushButton(QStringLiteral("Browse..."), this);
  button->setGeometry(Units(314, row - 1, 370, row + 13));
  connect(button, &QPushButton::clicked, this, std::move(browse));
  // The button belongs to its edit's entry.
  for (Entry& entry : entries_) {
    if (entry.input == target) entry.button = button;
  }
  button->hide();
  return button;
}

// Rows are mostly 16 units apart, and different categories reuse the same positions since one is
// shown at a time. The names passed along become Qt object names, by which a widget can be found
// from outside.
void CSettingsDialog::CreateControls() {
  // General
  output_dir_ = AddEdit(kGeneralCategory, 40, "Output directory:", "output_dir", false);
  AddBrowseButton(40, output_dir_, [this] { BrowseForFolder(output_dir_); });
  output_type_ = AddComboBox(kGeneralCategory, 56, "Output type:", "output_type", kOutputTypeItems);
  locale_ = AddEdit(kGeneralCategory, 72, "Locale:", "locale", false);
  user_agent_ = AddEdit(kGeneralCategory, 88, "User agent:", "user_agent", false);
  html_templates_ = AddEdit(kGeneralCategory, 120, "HTML templates:", "html_templates", false);
  AddBrowseButton(120, html_templates_, [this] { BrowseForFolder(html_templates_); });

  // LLM Provider
  provider_ = AddComboBox(kProviderCategory, 40, "Provider:", "provider", kProviderItems);
  provider_hint_ = new QLabel(QStringLiteral("Configure the selected provider below."), this);
  provider_hint_->setObjectName(QStringLiteral("provider_hint"));
  provider_hint_->setGeometry(Units(10, 60, 370, 70));
  // The hint is registered as an input without a label, which is enough for it to appear and
  // vanish with its category.
  Add(kProviderCategory, provider_hint_, nullptr, nullptr);
  api_key_ = AddEdit(kProviderCategory, 74, "API key:", "api_key", false);
  // This masks the display only; text() still returns the real key for ReadControls and the test.
  api_key_->setEchoMode(QLineEdit::Password);
  test_ = new QPushButton(QStringLiteral("Test"), this);
  test_->setObjectName(QStringLiteral("test"));
  test_->setGeometry(Units(314, 73, 370, 87));
  connect(test_, &QPushButton::clicked, this, &CSettingsDialog::OnTestApiKey);
  // Relies on the API key's entry being the last one added, so no other Add may come between that
  // AddEdit and this line.
  entries_.back().button = test_;
  test_->hide();
  QLabel* model_label = AddLabel(90, "Model:");
  model_ = new QComboBox(this);
  model_->setObjectName(QStringLiteral("model"));
  model_->setEditable(true);
  // Pressing Enter on a typed model name keeps it as the text without adding it to the list.
  model_->setInsertPolicy(QComboBox::NoInsert);
  // lineEdit() is null until the combo box has been made editable, so this must follow
  // setEditable(true).
  model_->lineEdit()->setFont(font());
  model_->setGeometry(Units(kInputLeft, 89, kInputRight, 103));
  Add(kProviderCategory, model_, model_label, nullptr);
  prompt_file_ = AddEdit(kProviderCategory, 106, "Prompt file:", "prompt_file", false);
  // Kept in a member, unlike the other browse buttons, because OnProviderChanged enables and
  // disables it with the provider's fields.
  prompt_browse_ = AddBrowseButton(106, prompt_file_, [this] {
    BrowseForFile(prompt_file_, QStringLiteral("Text files (*.txt *.md);;All files (*)"), false);
  });
  QLabel* prompt_label = AddLabel(122, "System prompt:");
  prompt_ = new QPlainTextEdit(this);
  prompt_->setObjectName(QStringLiteral("prompt"));
  prompt_->setGeometry(Units(kInputLeft, 122, kInputRight, 178));
  Add(kProviderCategory, prompt_, prompt_label, nullptr);

  // Crawling
  concurrent_ = AddEdit(kCrawlingCategory, 40, "Concurrent requests:", "concurrent_requests", true);
  rate_limit_ = AddEdit(kCrawlingCategory, 56, "Rate limit (ms):", "rate_limit", true);
  max_pages_ = AddEdit(kCrawlingCategory, 72, "Max pages:", "max_pages", true);
  unlimited_ = AddCheckBox(kCrawlingCategory, 88, "Unlimited (ignore max pages)", "unlimited");
  spa_ = AddCheckBox(kCrawlingCategory, 104, "Single-page application (SPA) mode", "spa");
  sitemap_ = AddCheckBox(kCrawlingCategory, 120, "URL is a sitemap", "is_sitemap");
  external_ =
      AddCheckBox(kCrawlingCategory, 136, "Disable external links", "disable_external_links");
  audit_profile_ = AddEdit(kCrawlingCategory, 152, "Audit profile:", "audit_profile", false);

  // Semantic Analysis
  semantic_ = AddCheckBox(kSemanticCategory, 40, "Enable semantic analysis", "semantic");
  // The thresholds skip the digits-only validator, which would refuse a decimal point, as in 0.85.
  similarity_ = AddEdit(kSemanticCategory, 56, "Similarity threshold:", "similarity", false);
  relevance_ = AddEdit(kSemanticCategory, 72, "Relevance threshold:", "relevance", false);
  report_path_ = AddEdit(kSemanticCategory, 88, "Report path:", "report_path", false);
  AddBrowseButton(88, report_path_,
                  [this] { BrowseForFile(report_path_, QStringLiteral("All files (*)"), true); });
  device_ = AddComboBox(kSemanticCategory, 104, "Device:", "device", kDeviceItems);
  semantic_query_ = AddEdit(kSemanticCategory, 120, "Semantic query:", "semantic_query", false);
  query_limit_ = AddEdit(kSemanticCategory, 136, "Query limit:", "query_limit", true);

  // Advanced
  log_file_ = AddEdit(kAdvancedCategory, 40, "Log file:", "log_file", false);
  AddBrowseButton(40, log_file_, [this] {
    BrowseForFile(log_file_, QStringLiteral("Log files (*.log);;All files (*)"), true);
  });
}

// Fills the controls from the record. The provider's own fields are not set here but by the
// OnProviderChanged call at the end, which needs the provider combo to be set first.
void CSettingsDialog::LoadControls() {
  const SettingsValues values = LoadSettingsValues(config_);
  output_dir_->setText(ToQString(values.output_dir));
  output_type_->setCurrentIndex(values.output_type);
  locale_->setText(ToQString(values.locale));
  user_agent_->setText(ToQString(values.user_agent));
  html_templates_->setText(ToQString(values.html_templates_dir));
  concurrent_->setText(ToQString(values.concurrent_requests));
  rate_limit_->setText(ToQString(values.rate_limit));
  max_pages_->setText(ToQString(values.max_pages));
  unlimited_->setChecked(values.unlimited_pages);
  spa_->setChecked(values.spa);
  sitemap_->setChecked(values.is_sitemap);
  external_->setChecked(values.disable_external_links);
  audit_profile_->setText(ToQString(values.audit_profile));
  semantic_->setChecked(values.enable_semantic_analysis);
  similarity_->setText(ToQString(values.similarity_threshold));
  relevance_->setText(ToQString(values.relevance_threshold));
  report_path_->setText(ToQString(values.semantic_report_path));
  device_->setCurrentIndex(values.device);
  semantic_query_->setText(ToQString(values.semantic_query));
  query_limit_->setText(ToQString(values.query_limit));
  log_file_->setText(ToQString(values.log_file));
  provider_->setCurrentIndex(values.provider);
  OnProviderChanged();
}

// Numbers stay as text here, so the check in accept() sees exactly what was typed. The baseline is
// read through the same controls, so a change made by a widget itself, such as "\r\n" in the
// prompt coming back as "\n", is in both copies and doesn't count as an edit.
SettingsValues CSettingsDialog::ReadControls() const {
  SettingsValues values;
  values.output_dir = ToUtf8(output_dir_->text());
  values.output_type = output_type_->currentIndex();
  values.locale = ToUtf8(locale_->text());
  values.user_agent = ToUtf8(user_agent_->text());
  values.html_templates_dir = ToUtf8(html_templates_->text());
  // No selection, index -1, is read as kNoProvider; OnProviderChanged does the same.
  values.provider = std::max(provider_->currentIndex(), kNoProvider);
  values.provider_fields =
      ProviderFields{ToUtf8(api_key_->text()), ToUtf8(model_->currentText()),
                     ToUtf8(prompt_file_->text()), ToUtf8(prompt_->toPlainText())};
  values.concurrent_requests = ToUtf8(concurrent_->text());
  values.rate_limit = ToUtf8(rate_limit_->text());
  values.max_pages = ToUtf8(max_pages_->text());
  values.unlimited_pages = unlimited_->isChecked();
  values.spa = spa_->isChecked();
  values.is_sitemap = sitemap_->isChecked();
  values.disable_external_links = external_->isChecked();
  values.audit_profile = ToUtf8(audit_profile_->text());
  values.enable_semantic_analysis = semantic_->isChecked();
  values.similarity_threshold = ToUtf8(similarity_->text());
  values.relevance_threshold = ToUtf8(relevance_->text());
  values.semantic_report_path = ToUtf8(report_path_->text());
  values.device = device_->currentIndex();
  values.semantic_query = ToUtf8(semantic_query_->text());
  values.query_limit = ToUtf8(query_limit_->text());
  values.log_file = ToUtf8(log_file_->text());
  return values;
}

// If the combo box shows another category, setting it emits the signal that calls this method
// again. In that inner call the index already matches, so the recursion stops after one level, and
// the outer loop just repeats the same result.
void CSettingsDialog::ShowCategory(int category) {
  if (category_->currentIndex() != category) category_->setCurrentIndex(category);
  for (const Entry& entry : entries_) {
    for (QWidget* widget : {entry.input, entry.label, entry.button}) {
      if (widget != nullptr) widget->setVisible(entry.category == category);
    }
  }
}

// Runs on a change of the combo box and once from LoadControls.
void CSettingsDialog::OnProviderChanged() {
  const int provider = std::max(provider_->currentIndex(), kNoProvider);
  provider_hint_->setText(ToQString(ProviderHint(provider)));
  const bool enabled = provider != kNoProvider;
  for (QWidget* widget :
       std::initializer_list<QWidget*>{api_key_, model_, prompt_file_, prompt_browse_, prompt_}) {
    widget->setEnabled(enabled);
  }
  // The provider can still be changed during a key test, so the button must not come back to life
  // until the test is over.
  test_->setEnabled(enabled && !testing());
  // The fields come from the record being edited; what was typed for another provider goes.
  const ProviderFields fields = ProviderFieldsOf(config_, provider);
  api_key_->setText(ToQString(fields.api_key));
  // Drops any model names fetched for the previous provider; the record's model is then set as
  // free text, with no item selected.
  model_->clear();
  model_->setEditText(ToQString(fields.model));
  prompt_file_->setText(ToQString(fields.prompt_file));
  prompt_->setPlainText(ToQString(fields.prompt));
}

// The busy check is needed although OK is disabled during a test, since this slot can also be
// called directly. On a problem, the category holding the field is brought up before the message,
// and the record is left untouched.
void CSettingsDialog::accept() {
  if (testing()) return;
  const SettingsValues values = ReadControls();
  if (const std::optional<SettingsProblem> problem = CheckSettingsValues(values)) {
    ShowCategory(problem->category);
    ShowMessage(ToQString(problem->message), MessageIcon::kWarning);
    return;
  }
  ApplyChangedSettings(values, opened_, config_);
  QDialog::accept();
}

// Escape and the window's close button also end up here, so the busy check covers them as well as
// Cancel.
void CSettingsDialog::reject() {
  // The key test reports into this dialog; it ends within its time-outs.
  if (testing()) return;
  QDialog::reject();
}

void CSettingsDialog::OnTestApiKey() {
  // Assigning a new thread to a worker_ that is still joinable would terminate the program, so
  // this check protects the assignment below.
  if (testing()) return;
  const int provider = provider_->currentIndex();
  const std::string key = ToUtf8(api_key_->text());
  if (const std::optional<KeyTestOutcome> refusal = CheckKeyTestInput(provider, key)) {
    ShowMessage(ToQString(refusal->message), refusal->icon);
    return;
  }
  test_->setEnabled(false);
  test_->setText(QStringLiteral("Testing..."));
  ok_->setEnabled(false);
  cancel_->setEnabled(false);
  setCursor(Qt::BusyCursor);
  // The worker gets copies of the provider, key, URLs and limits, so edits made during the test
  // don't reach it. It uses `this` only to address the result, as widgets may be touched on the
  // window thread alone.
  worker_ = std::thread([this, provider, key, bases = bases_, limits = limits_] {
    KeyTestOutcome outcome = RunApiKeyTest(provider, key, bases, limits);
    // The queued connection makes the window thread's event loop run OnKeyTestFinished, which may
    // then update the widgets.
    QMetaObject::invokeMethod(
        this, [this, outcome = std::move(outcome)] { OnKeyTestFinished(outcome); },
        Qt::QueuedConnection);
  });
}

void CSettingsDialog::OnKeyTestFinished(const KeyTestOutcome& outcome) {
  // The worker posted this call as its last step, so the join hardly waits. It is also what turns
  // testing() false; until then the dialog refuses to close, even if the thread has already
  // finished its work.
  if (worker_.joinable()) worker_.join();
  unsetCursor();
  test_->setText(QStringLiteral("Test"));
  // Looks at the current provider rather than the tested one, as the choice may have changed in
  // the meantime.
  test_->setEnabled(provider_->currentIndex() > kNoProvider);
  ok_->setEnabled(true);
  cancel_->setEnabled(true);
  if (!outcome.models.empty()) {
    // Saved first because clear() empties the text, and adding the first item to an empty combo
    // box selects it. When the test returns no models, the list and text stay as they were.
    const std::string typed = ToUtf8(model_->currentText());
    model_->clear();
    for (const std::string& name : outcome.models) model_->addItem(ToQString(name));
    const ModelChoice choice = ChooseModel(outcome.models, typed);
    if (choice.selected) {
      model_->setCurrentIndex(*choice.selected);
    } else {
      // Undoes that automatic selection, so the chosen text stands alone and doesn't belong to the
      // first model.
      model_->setCurrentIndex(-1);
      model_->setEditText(ToQString(choice.text));
    }
  }
  // Comes last because the box blocks here until it is dismissed; by then the buttons, cursor and
  // model list are already restored.
  ShowMessage(ToQString(outcome.message), outcome.icon);
}

void CSettingsDialog::ShowMessage(const QString& text, MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), QStringLiteral("tvln"), text, QMessageBox::Ok, this);
  box.exec();
}

// A cancelled dialog returns an empty string, and the edit then keeps its old text.
void CSettingsDialog::BrowseForFolder(QLineEdit* edit) {
  const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select folder"));
  if (!folder.isEmpty()) edit->setText(folder);
}

// With `save` the user may name a file that doesn't exist yet, as for a log or report; without it,
// an existing file has to be picked. Either way just the path goes into the edit, and nothing is
// opened or written here.
void CSettingsDialog::BrowseForFile(QLineEdit* edit, const QString& filters, bool save) {
  const QString path = save ? QFileDialog::getSaveFileName(this, QString(), edit->text(), filters)
                            : QFileDialog::getOpenFileName(this, QString(), edit->text(), filters);
  if (!path.isEmpty()) edit->setText(path);
}

}  // namespace tarvelin::gui
