// The keyword signals of a parsed page: the n-grams of its heading and body words, how often
// each word occurs in headings, and how early each word first occurs in the body.
#pragma once

#include "base/html/document.h"
#include "quarnel/keywords/keyword_signals.h"
#include "quarnel/keywords/text_processor.h"

namespace tarvelin::keywords {

// The words are read from the visible text of elements: the text of each text node below the
// element followed by a blank, leaving out everything inside script, style, code, pre,
// noscript, template, svg and iframe elements.
//
// The n-grams run over one sequence of words: those of every h1 heading in document order,
// then of every h2 and so on to h6, then those of the first body element. The body holds the
// headings, so heading words count twice, and runs that cross from one heading into the next
// count too.
KeywordSignals analyze_page_keywords(TextProcessor& processor,
                                     const base::html::Document& document);

}  // namespace tarvelin::keywords
