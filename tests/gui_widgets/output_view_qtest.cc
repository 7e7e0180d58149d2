// The output view: colours and weights of appended text, scrolling, the line cap, and the
// order of clears among the text.
#include <QScrollBar>
#include <QTest>

#include "widget_test_support.h"
#include "widgets/output_view.h"

namespace tarvelin::gui::testing {

class OutputViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    view_ = std::make_unique<OutputView>();
    view_->resize(600, 300);
    view_->show();
  }
  void cleanup() { view_.reset(); }

  void plainTextIsParsedColouredTextIsNot() {
    Post("\x1b[1;92mOK\x1b[22m done ");
    PostColored("\\x1b[31mraw", 0x00FFFF);
    view_->ShowPending();
    QCOMPARE(view_->toPlainText(), QStringLiteral("OK done \\x1b[31mraw"));
    QCOMPARE(LookOf(*view_, QStringLiteral("OK"))->bold, true);
    QCOMPARE(LookOf(*view_, QStringLiteral("OK"))->color, QColor(85, 255, 85));
    QCOMPARE(LookOf(*view_, QStringLiteral(" done"))->bold, false);
    QCOMPARE(LookOf(*view_, QStringLiteral("raw"))->color, QColor(255, 255, 0));
  }

  void colouredTextTakesTheWeightOfTheTextBeforeIt() {
    Post("\x1b[1mbold");
    PostColored(" green", 0x00FF00);
    view_->ShowPending();
    QVERIFY(LookOf(*view_, QStringLiteral(" green"))->bold);
  }

  void aColourDoesNotCarryIntoTheNextPiece() {
    Post("\x1b[31m");
    Post("white");
    view_->ShowPending();
    QCOMPARE(LookOf(*view_, QStringLiteral("white"))->color, Qt::white);
  }

  // The pieces of one message look as they would posted one by one: each plain piece is
  // parsed on its own, and a coloured one takes the weight of the text before it.
  void aMessageShowsItsPiecesAsPiecesPostedApart() {
    const OutputMessage message = {
        {"\x1b[1mbold", std::nullopt}, {" green", 0x00FF00},
        {"\x1b[31m", std::nullopt},    {"white\n", std::nullopt},
        {"Error: ", 0x5555FF},         {"\x1b[91mred\x1b[0m\n", std::nullopt}};
    view_->sink().post(message);
    OutputView apart;
    for (const OutputPiece& piece : message) apart.sink().post(piece.text, piece.color);
    QCOMPARE(view_->Runs(), apart.Runs());
    QCOMPARE(view_->toPlainText(), QStringLiteral("bold greenwhite\nError: red\n"));
  }

  void carriageReturnsEndLinesAndBadUtf8IsReplaced() {
    Post("a\r\nb\rc\n\xff!");
    view_->ShowPending();
    QCOMPARE(view_->toPlainText(), QStringLiteral("a\nb\nc\n\uFFFD!"));
  }

  void outputScrollsToTheEndAndReplacesTheSelection() {
    for (int i = 0; i < 200; ++i) Post("line " + std::to_string(i) + "\n");
    view_->ShowPending();
    QScrollBar* bar = view_->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    bar->setValue(0);
    view_->selectAll();
    Post("");  // an empty plain piece adds nothing and leaves the view where it is
    view_->ShowPending();
    QCOMPARE(bar->value(), 0);
    QVERIFY(view_->textCursor().hasSelection());

    PostColored("", 0x00FF00);  // an empty coloured piece still brings the view to its end
    view_->ShowPending();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!view_->textCursor().hasSelection());
  }

  void clearTravelsInOrderWithTheText() {
    Post("before\n");
    view_->PostClear();
    Post("after\n");
    view_->ShowPending();
    QCOMPARE(view_->toPlainText(), QStringLiteral("after\n"));
  }

  void theDocumentKeepsOnlyTheNewestLines() {
    const int lines = OutputView::kMaxLines + 500;
    for (int i = 0; i < lines; ++i) Post("\\x1b[92mline\\x1b[0m " + std::to_string(i) + "\n");
    view_->ShowPending();
    QTextDocument* document = view_->document();
    QVERIFY(document->blockCount() <= OutputView::kMaxLines);
    QCOMPARE(document->lastBlock().previous().text(), QStringLiteral("line %1").arg(lines - 1));
    QVERIFY(document->firstBlock().text().startsWith(QStringLiteral("line ")));
    QVERIFY(document->firstBlock().text() != QStringLiteral("line 0"));
    // After a clear the cap holds as before.
    view_->PostClear();
    for (int i = 0; i < lines; ++i) Post("again " + std::to_string(i) + "\n");
    view_->ShowPending();
    QVERIFY(document->blockCount() <= OutputView::kMaxLines);
    QCOMPARE(document->lastBlock().previous().text(), QStringLiteral("again %1").arg(lines - 1));
  }

  void queuedTextIsShownByTheEventLoop() {
    Post("from the queue\n");
    QTRY_COMPARE(view_->toPlainText(), QStringLiteral("from the queue\n"));
  }

 private:
  void Post(const std::string& text) { view_->sink().post(text, std::nullopt); }
  void PostColored(const std::string& text, ColorRef color) { view_->sink().post(text, color); }

  std::unique_ptr<OutputView> view_;
};

}  // namespace tarvelin::gui::testing

QTEST_MAIN(tarvelin::gui::testing::OutputViewTest)
#include "output_view_qtest.moc"
