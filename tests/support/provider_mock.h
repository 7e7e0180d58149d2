// One loopback server that stands in for all four provider APIs, with a retry clock that only
// the test moves: what provider tests send their requests to.
#pragma once

#include <string>

#include "quarnel/providers/send_with_retry.h"
#include "support/fake_retry_timing.h"
#include "support/http_server.h"

namespace tarvelin::testing {

struct ProviderMock {
  // Every provider's base address is the server's; retries wait on the fake clock.
  SendContext context() {
    const std::string base = server.base_url();
    return SendContext{.endpoints = {base, base, base, base}, .timing = timing.timing()};
  }

  TestHttpServer server;
  FakeRetryTiming timing;
};

}  // namespace tarvelin::testing
