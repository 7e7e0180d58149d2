// The scripts the renderer evaluates in a rendered page, character for character.
#pragma once

#include <string_view>

namespace tarvelin::spa {

// Settles 2000 ms after the document's ready state is "complete": at once if it already is,
// else after the window's load event.
inline constexpr std::string_view kLoadWaitScript =
    "\n"
    "            new Promise((resolve) => {\n"
    "                // Wait for load event first\n"
    "                if (document.readyState === 'complete') {\n"
    "                    resolve();\n"
    "                } else {\n"
    "                    window.addEventListener('load', () => resolve());\n"
    "                }\n"
    "            }).then(() => {\n"
    "                // Then wait for network idle\n"
    "                return new Promise((resolve) => {\n"
    "                    setTimeout(resolve, 2000); // Give 2s for any post-load activity\n"
    "                });\n"
    "            });\n"
    "            ";

// Yields the outer HTML of the document element, or null when it is empty or only white
// space.
inline constexpr std::string_view kOuterHtmlScript =
    "\n"
    "            (() => {\n"
    "                const html = document.documentElement.outerHTML;\n"
    "                if (!html || html.trim() === '') {\n"
    "                    return null;\n"
    "                }\n"
    "                return html;\n"
    "            })()\n"
    "            ";

}  // namespace tarvelin::spa
