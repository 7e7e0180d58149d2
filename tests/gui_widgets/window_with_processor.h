// The main window with its command processor, made as the program makes them and ended in the
// order their threads need: a crawl thread prints into the window until it returns, so the
// processor, whose crawl threads it waits for, goes before the window.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <memory>

#include "core/command_processor.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "widgets/simple_frame.h"

namespace tarvelin::gui::testing {

class WindowWithProcessor {
 public:
  // The window, the program sink into its output, and the processor printing through it.
  explicit WindowWithProcessor(const LibraryBinding& library)
      : frame_(std::make_unique<CSimpleFrame>()) {
    set_program_sink(&frame_->output()->sink());
    processor_ = std::make_unique<CommandProcessor>(library, program_sink_, *frame_);
    frame_->SetCommandProcessor(processor_.get());
  }

  // The window's command ends; the crawls are waited for while the window takes their lines;
  // then the processor goes, and the window last. The window still holds the processor's
  // address, but after ShutDown it runs no command and handles no event before it goes.
  ~WindowWithProcessor() {
    frame_->ShutDown();
    while (!processor_->WaitForCrawls(std::chrono::milliseconds(20))) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    frame_->ShutDown();
    processor_.reset();
    set_program_sink(nullptr);
    frame_.reset();
  }

  WindowWithProcessor(const WindowWithProcessor&) = delete;
  WindowWithProcessor& operator=(const WindowWithProcessor&) = delete;

  CSimpleFrame& frame() { return *frame_; }
  CommandProcessor& processor() { return *processor_; }

 private:
  ProgramSink program_sink_;
  std::unique_ptr<CSimpleFrame> frame_;
  std::unique_ptr<CommandProcessor> processor_;
};

}  // namespace tarvelin::gui::testing
