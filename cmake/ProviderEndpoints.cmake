# The AI providers' API addresses (scheme and host, no trailing slash): the library's page
# analysis sends its requests there and the program's API-key test asks them for model lists.
set(TARVELIN_OPENAI_API_BASE "https://api.openai.com" CACHE STRING "Base address of the OpenAI API")
set(TARVELIN_DEEPSEEK_API_BASE "https://api.deepseek.com" CACHE STRING "Base address of the DeepSeek API")
set(TARVELIN_ANTHROPIC_API_BASE "https://api.anthropic.com" CACHE STRING "Base address of the Anthropic API")
set(TARVELIN_GEMINI_API_BASE "https://generativelanguage.googleapis.com" CACHE STRING
  "Base address of the Gemini API")
foreach(setting TARVELIN_OPENAI_API_BASE TARVELIN_DEEPSEEK_API_BASE TARVELIN_ANTHROPIC_API_BASE
    TARVELIN_GEMINI_API_BASE)
  if(NOT ${setting} MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
    message(FATAL_ERROR "${setting} must be https://host[:port] without a trailing slash, got '${${setting}}'")
  endif()
endforeach()
