// The modal "Settings" dialog: one configuration record edited in five categories (General,
// LLM Provider, Crawling, Semantic Analysis, Advanced). Nothing is written before OK; OK
// refuses values out of range with a message and otherwise writes every control back; Cancel
// leaves the record untouched. The provider's "Test" button runs the API-key test on a thread
// of its own while the dialog shows that it is busy.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <span>
#include <thread>
#include <vector>

#include "core/api_key_test.h"
#include "core/app_config.h"
#include "core/settings_form.h"

namespace tarvelin::gui {

class CSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // Edits `config` in place; the model lists are asked of `bases` within `limits`.
  CSettingsDialog(AppConfig& config, QWidget* parent = nullptr,
                  const ProviderBaseUrls& bases = BuiltInProviderBaseUrls(),
                  const HttpGetLimits& limits = {});
  // Waits for a running key test, which its time-outs bound.
  ~CSettingsDialog() override;

  void ShowCategory(int category);
  bool testing() const { return worker_.joinable(); }

  QComboBox* category_combo() const { return category_; }
  QComboBox* provider_combo() const { return provider_; }
  QComboBox* model_combo() const { return model_; }
  QLineEdit* api_key_edit() const { return api_key_; }
  QPushButton* test_button() const { return test_; }
  QLabel* provider_hint() const { return provider_hint_; }

 public slots:
  void accept() override;
  void reject() override;

 private:
  // One row's controls, shown with their category.
  struct Entry {
    int category;
    QWidget* input;
    QWidget* label;
    QWidget* button;
  };

  void CreateControls();
  QLabel* AddLabel(int row, const char* text);
  QLineEdit* AddEdit(int category, int row, const char* label, const char* name, bool digits);
  QComboBox* AddComboBox(int category, int row, const char* label, const char* name,
                         std::span<const std::string_view> items);
  QCheckBox* AddCheckBox(int category, int row, const char* text, const char* name);
  QPushButton* AddBrowseButton(int row, QLineEdit* target, std::function<void()> browse);
  void Add(int category, QWidget* input, QWidget* label, QWidget* button);

  void LoadControls();
  SettingsValues ReadControls() const;
  void OnProviderChanged();
  void OnTestApiKey();
  void OnKeyTestFinished(const KeyTestOutcome& outcome);
  void ShowMessage(const QString& text, MessageIcon icon);
  void BrowseForFolder(QLineEdit* edit);
  void BrowseForFile(QLineEdit* edit, const QString& filters, bool save);

  AppConfig& config_;
  SettingsValues opened_;
  ProviderBaseUrls bases_;
  HttpGetLimits limits_;
  std::vector<Entry> entries_;
  QComboBox* category_;
  QPushButton* ok_;
  QPushButton* cancel_;
  // General
  QLineEdit* output_dir_ = nullptr;
  QComboBox* output_type_ = nullptr;
  QLineEdit* locale_ = nullptr;
  QLineEdit* user_agent_ = nullptr;
  QLineEdit* html_templates_ = nullptr;
  // LLM Provider
  QComboBox* provider_ = nullptr;
  QLabel* provider_hint_ = nullptr;
  QLineEdit* api_key_ = nullptr;
  QPushButton* test_ = nullptr;
  QComboBox* model_ = nullptr;
  QLineEdit* prompt_file_ = nullptr;
  QPushButton* prompt_browse_ = nullptr;
  QPlainTextEdit* prompt_ = nullptr;
  // Crawling
  QLineEdit* concurrent_ = nullptr;
  QLineEdit* rate_limit_ = nullptr;
  QLineEdit* max_pages_ = nullptr;
  QCheckBox* unlimited_ = nullptr;
  QCheckBox* spa_ = nullptr;
  QCheckBox* sitemap_ = nullptr;
  QCheckBox* external_ = nullptr;
  QLineEdit* audit_profile_ = nullptr;
  // Semantic Analysis
  QCheckBox* semantic_ = nullptr;
  QLineEdit* similarity_ = nullptr;
  QLineEdit* relevance_ = nullptr;
  QLineEdit* report_path_ = nullptr;
  QComboBox* device_ = nullptr;
  QLineEdit* semantic_query_ = nullptr;
  QLineEdit* query_limit_ = nullptr;
  // Advanced
  QLineEdit* log_file_ = nullptr;

  std::thread worker_;
};

}  // namespace tarvelin::gui
