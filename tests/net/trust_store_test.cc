// The trusted certificates held in memory: every certificate of the bundle and of the folder's
// hashed files, each file read whole however large, read again only when either changed; a
// reading stopped by a shortage of descriptors says so, and a reading made before stays in use
// meanwhile; a file or folder that is there and cannot be read is named in the error. Page
// fetches and the certificate check trust the same locations, which the environment may name.
#include "quarnel/http/trust_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "quarnel/analyzers/security_analyzer_certificate.h"
#include "quarnel/http/http_client.h"
#include "support/held_descriptors.h"
#include "support/http_server.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"
#include "support/tls_server.h"

namespace tarvelin::http {
namespace {

struct X509Free {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};

std::unique_ptr<X509, X509Free> parse(const std::string& pem) {
  BIO* input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  std::unique_ptr<X509, X509Free> certificate(PEM_read_bio_X509(input, nullptr, nullptr, nullptr));
  BIO_free(input);
  return certificate;
}

// The name OpenSSL's folder lookup gives the certificate.
std::string hashed_name(const testing::TestCertificate& certificate) {
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0",
                X509_subject_name_hash(parse(certificate.pem()).get()));
  return name;
}

// Whether the store's certificates verify a leaf that `authority` issued.
bool trusts(const TrustAnswer& trust, const testing::TestCertificateAuthority& authority) {
  if (!trust.store) return false;
  const auto leaf = parse(authority.issue().pem());
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  X509_STORE_CTX_init(context, trust.store.get(), leaf.get(), nullptr);
  const bool verified = X509_verify_cert(context) == 1;
  X509_STORE_CTX_free(context);
  return verified;
}

testing::TestCertificateAuthority authority(const std::string& name) {
  return testing::TestCertificateAuthority({{"CN", name}});
}

void append(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::app) << text;
}

TEST(TrustStoreTest, ReadsTheBundleAndTheHashedFilesOfTheFolder) {
  const auto in_bundle = authority("In the bundle");
  const auto hashed = authority("Hashed in the folder");
  const auto unhashed = authority("Named otherwise in the folder");
  testing::TempDir dir;
  const std::filesystem::path folder = dir.file("certs");
  std::filesystem::create_directory(folder);
  dir.write("bundle.pem", "Comment text\n" + in_bundle.certificate().pem());
  dir.write("certs/" + hashed_name(hashed.certificate()), hashed.certificate().pem());
  dir.write("certs/unhashed.pem", unhashed.certificate().pem());

  const TrustAnswer trust = trusted_certificates({dir.file("bundle.pem"), folder});
  ASSERT_TRUE(trust.store) << trust.error;
  EXPECT_TRUE(trusts(trust, in_bundle));
  EXPECT_TRUE(trusts(trust, hashed));
  EXPECT_FALSE(trusts(trust, unhashed));
  EXPECT_FALSE(trusts(trust, authority("Nowhere")));
}

TEST(TrustStoreTest, ReadsAgainOnlyWhenTheBundleOrTheFolderChanged) {
  const auto first = authority("First");
  const auto added = authority("Added");
  const auto linked = authority("Linked");
  testing::TempDir dir;
  std::filesystem::create_directory(dir.file("certs"));
  const TrustLocations locations{dir.write("bundle.pem", first.certificate().pem()),
                                 dir.file("certs")};

  const TrustAnswer read = trusted_certificates(locations);
  ASSERT_TRUE(read.store) << read.error;
  EXPECT_EQ(trusted_certificates(locations).store, read.store);

  append(locations.file, added.certificate().pem());
  const TrustAnswer again = trusted_certificates(locations);
  EXPECT_NE(again.store, read.store);
  EXPECT_TRUE(trusts(again, first));
  EXPECT_TRUE(trusts(again, added));

  dir.write("certs/" + hashed_name(linked.certificate()), linked.certificate().pem());
  EXPECT_TRUE(trusts(trusted_certificates(locations), linked));
}

TEST(TrustStoreTest, NoCertificateAnywhereIsAnError) {
  testing::TempDir dir;
  const TrustAnswer trust =
      trusted_certificates({dir.write("bundle.pem", "no certificate"), dir.file("missing")});
  EXPECT_FALSE(trust.store);
  EXPECT_EQ(trust.descriptor_shortage, 0);
  EXPECT_EQ(trust.error, "no trusted certificates could be read from " +
                             dir.file("bundle.pem").string() + " or " +
                             dir.file("missing").string());
}

// A process with no descriptor free cannot read the files: the first reading says the shortage;
// once one has been read, it stays in use through a shortage, even when the files changed, and
// the change is read once descriptors are free again.
TEST(TrustStoreTest, AShortageKeepsTheLastReading) {
  if (const auto plan = testing::child_plan()) {
    const TrustLocations locations{*plan + "/bundle.pem", *plan + "/certs"};
    const auto added = authority("Added");
    const rlimit limit{64, 64};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    // The sanitizers check a virtual call with a descriptor of their own the first time they
    // meet its type: a reading of other locations meets the store's types while some are free.
    EXPECT_FALSE(trusted_certificates({*plan + "/missing.pem", {}}).store);
    {
      const std::vector<base::UniqueFd> held = testing::hold_descriptors_leaving(0);
      const TrustAnswer short_of_one = trusted_certificates(locations);
      EXPECT_FALSE(short_of_one.store);
      EXPECT_EQ(short_of_one.descriptor_shortage, EMFILE);
      EXPECT_EQ(short_of_one.error, "cannot read the trusted certificates of " + locations.file +
                                        ": too many open files: all 64 descriptors this process "
                                        "may hold are in use");
    }
    const TrustAnswer read = trusted_certificates(locations);
    ASSERT_TRUE(read.store) << read.error;
    append(locations.file, added.certificate().pem());
    {
      const std::vector<base::UniqueFd> held = testing::hold_descriptors_leaving(0);
      EXPECT_EQ(trusted_certificates(locations).store, read.store);
    }
    EXPECT_TRUE(trusts(trusted_certificates(locations), added));
    testing::exit_child();
  }
  const auto first = authority("First");
  testing::TempDir dir;
  dir.write("bundle.pem", first.certificate().pem());
  std::filesystem::create_directory(dir.file("certs"));
  dir.write("certs/" + hashed_name(first.certificate()), first.certificate().pem());
  EXPECT_EQ(testing::run_in_child(dir.path().string(), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
}

// Runs `read` on this thread without the capabilities that let root read past a file's
// permissions (each thread has its own), so that a file without read permission cannot be read,
// as for any other user.
template <class Read>
auto as_any_user(Read read) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
  EXPECT_EQ(::syscall(SYS_capget, &header, held), 0);
  __user_cap_data_struct dropped[_LINUX_CAPABILITY_U32S_3] = {held[0], held[1]};
  dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
  EXPECT_EQ(::syscall(SYS_capset, &header, dropped), 0);
  auto result = read();
  EXPECT_EQ(::syscall(SYS_capset, &header, held), 0);
  return result;
}

struct TrustFiles {
  const char* name;
  // Lays out the locations in `dir`: the bundle bundle.pem, which holds `in_bundle`, and the
  // folder certs, which holds `in_folder` under its hashed name.
  std::function<void(testing::TempDir& dir, const testing::TestCertificate& in_bundle,
                     const testing::TestCertificate& in_folder)>
      lay_out;
  // Empty when both authorities are trusted; else the file or folder the error names, in `dir`,
  // and why.
  std::string unread;
  std::string why;
};

void lay_out_readable(testing::TempDir& dir, const testing::TestCertificate& in_bundle,
                      const testing::TestCertificate& in_folder) {
  dir.write("bundle.pem", in_bundle.pem());
  std::filesystem::create_directory(dir.file("certs"));
  dir.write("certs/" + hashed_name(in_folder), in_folder.pem());
}

// A bundle of any size is trusted whole, after text that fills more than 16 MiB; a file or
// folder that is there and cannot be read fails the reading, though the other location's
// certificates could be read, rather than trust less than it is asked to; a page fetch fails
// with the same error instead of the issuer's.
TEST(TrustStoreTest, EveryFileIsReadWholeOrNamedInTheError) {
  const auto bundled = authority("In the bundle");
  const auto hashed = authority("In the folder");
  testing::HttpServerOptions serving;
  serving.certificate = bundled.issue();
  testing::TestHttpServer server(serving);
  server.route("GET", "/", testing::Response::html("<p>private</p>"));
  namespace fs = std::filesystem;
  const std::vector<TrustFiles> rows = {
      {"a bundle over 16 MiB",
       [](testing::TempDir& dir, const auto& in_bundle, const auto& in_folder) {
         lay_out_readable(dir, in_bundle, in_folder);
         const std::string filler(1023, '#');
         {
           std::ofstream bundle(dir.file("bundle.pem"));
           for (int line = 0; line < 17 * 1024; ++line) bundle << filler << '\n';
         }
         append(dir.file("bundle.pem"), in_bundle.pem());
         ASSERT_GT(fs::file_size(dir.file("bundle.pem")), std::uintmax_t{16} << 20);
       },
       "", ""},
      {"a bundle without read permission",
       [](testing::TempDir& dir, const auto& in_bundle, const auto& in_folder) {
         lay_out_readable(dir, in_bundle, in_folder);
         fs::permissions(dir.file("bundle.pem"), fs::perms::none);
       },
       "bundle.pem", "Permission denied"},
      {"a folder in place of the bundle",
       [](testing::TempDir& dir, const auto& in_bundle, const auto& in_folder) {
         lay_out_readable(dir, in_bundle, in_folder);
         fs::remove(dir.file("bundle.pem"));
         fs::create_directory(dir.file("bundle.pem"));
       },
       "bundle.pem", "Is a directory"},
      {"a hashed file without read permission",
       [](testing::TempDir& dir, const auto& in_bundle, const auto& in_folder) {
         lay_out_readable(dir, in_bundle, in_folder);
         fs::permissions(dir.file("certs/" + hashed_name(in_folder)), fs::perms::none);
       },
       "certs/" + hashed_name(hashed.certificate()), "Permission denied"},
      {"a file in place of the folder",
       [](testing::TempDir& dir, const auto& in_bundle, const auto& in_folder) {
         lay_out_readable(dir, in_bundle, in_folder);
         fs::remove_all(dir.file("certs"));
         dir.write("certs", in_folder.pem());
       },
       "certs", "Not a directory"},
  };
  for (const TrustFiles& row : rows) {
    testing::TempDir dir;
    row.lay_out(dir, bundled.certificate(), hashed.certificate());
    const TrustLocations locations{dir.file("bundle.pem"), dir.file("certs")};
    const TrustAnswer trust = as_any_user([&] { return trusted_certificates(locations); });
    testing::ScopedEnvironment environment;
    environment.set("SSL_CERT_FILE", locations.file);
    environment.set("SSL_CERT_DIR", locations.folder);
    auto client = HttpClientBuilder().no_proxy().build();
    ASSERT_TRUE(client.ok()) << client.error().message();
    const auto fetched = as_any_user([&] { return client->send(Request::get(server.url("/"))); });
    if (row.unread.empty()) {
      ASSERT_TRUE(trust.store) << row.name << ": " << trust.error;
      EXPECT_TRUE(trusts(trust, bundled)) << row.name;
      EXPECT_TRUE(trusts(trust, hashed)) << row.name;
      ASSERT_TRUE(fetched.ok()) << row.name << ": " << fetched.error().message();
      EXPECT_EQ(fetched->head.status, 200) << row.name;
    } else {
      EXPECT_FALSE(trust.store) << row.name;
      EXPECT_EQ(trust.descriptor_shortage, 0) << row.name;
      const std::string error = "cannot read the trusted certificates of " +
                                dir.file(row.unread).string() + ": " + row.why;
      EXPECT_EQ(trust.error, error) << row.name;
      ASSERT_FALSE(fetched.ok()) << row.name;
      EXPECT_EQ(fetched.error().message(),
                "error sending request for url (" + server.url("/") + "): " + error)
          << row.name;
    }
  }
}

// SSL_CERT_FILE and SSL_CERT_DIR each name their own location in place of the system's (OpenSSL's
// default) when set and not empty.
TEST(TrustStoreTest, TheEnvironmentNamesTheLocations) {
  const std::string system_file = X509_get_default_cert_file();
  const std::string system_folder = X509_get_default_cert_dir();
  struct Row {
    std::optional<std::string> file;
    std::optional<std::string> folder;
    TrustLocations expected;
  };
  for (const Row& row :
       {Row{std::nullopt, std::nullopt, {system_file, system_folder}},
        Row{"/srv/ca/bundle.pem", std::nullopt, {"/srv/ca/bundle.pem", system_folder}},
        Row{std::nullopt, "/srv/ca/certs", {system_file, "/srv/ca/certs"}},
        Row{"/srv/ca/bundle.pem", "/srv/ca/certs", {"/srv/ca/bundle.pem", "/srv/ca/certs"}},
        Row{"", "", {system_file, system_folder}}}) {
    testing::ScopedEnvironment environment;
    environment.set("SSL_CERT_FILE", row.file);
    environment.set("SSL_CERT_DIR", row.folder);
    const TrustLocations locations = trust_locations();
    EXPECT_EQ(locations.file, row.expected.file) << row.file.value_or("(unset)");
    EXPECT_EQ(locations.folder, row.expected.folder) << row.folder.value_or("(unset)");
  }
}

// What sets up one context after verify_with (libcurl sets flags on the context's own store)
// does not reach the certificates that other connections verify against at the same time.
TEST(TrustStoreTest, SettingUpAContextLeavesTheSharedCertificatesAlone) {
  testing::TempDir dir;
  const TrustAnswer trust =
      trusted_certificates({dir.write("bundle.pem", authority("Shared").certificate().pem()), {}});
  ASSERT_TRUE(trust.store) << trust.error;
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                  &SSL_CTX_free);
  ASSERT_TRUE(context);
  verify_with(*context, *trust.store);
  X509_STORE* own = SSL_CTX_get_cert_store(context.get());
  ASSERT_NE(own, trust.store.get());
  X509_STORE_set_flags(own, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_CRL_CHECK);
  EXPECT_EQ(X509_VERIFY_PARAM_get_flags(X509_STORE_get0_param(trust.store.get())), 0UL);
}

// How a test trusts a private certificate authority through the environment, with files in a
// folder of its own.
struct PrivateTrust {
  const char* name;
  // SSL_CERT_FILE and SSL_CERT_DIR: none, a bundle holding the authority, or a folder holding
  // it under its hashed name.
  bool bundle;
  bool folder;
};

// A page fetch and the certificate step trust the same certificates: the bundle named by
// SSL_CERT_FILE, the folder named by SSL_CERT_DIR, else the system's.
TEST(TrustStoreTest, PageFetchesAndTheCertificateStepTrustWhatTheEnvironmentNames) {
  const std::string issuer = "Private staging authority";
  const auto private_authority = authority(issuer);
  testing::HttpServerOptions serving;
  serving.certificate = private_authority.issue();
  testing::TestHttpServer server(serving);
  server.route("GET", "/", testing::Response::html("<p>staging</p>"));

  for (const PrivateTrust& row :
       {PrivateTrust{"SSL_CERT_FILE", true, false}, PrivateTrust{"SSL_CERT_DIR", false, true},
        PrivateTrust{"neither", false, false}}) {
    testing::TempDir dir;
    testing::ScopedEnvironment environment;
    environment.set("SSL_CERT_FILE", std::nullopt);
    environment.set("SSL_CERT_DIR", std::nullopt);
    if (row.bundle) {
      environment.set("SSL_CERT_FILE",
                      dir.write("bundle.pem", private_authority.certificate().pem()).string());
    }
    if (row.folder) {
      std::filesystem::create_directory(dir.file("certs"));
      dir.write("certs/" + hashed_name(private_authority.certificate()),
                private_authority.certificate().pem());
      environment.set("SSL_CERT_DIR", dir.file("certs").string());
    }
    const bool trusted = row.bundle || row.folder;

    auto client = HttpClientBuilder().no_proxy().build();
    ASSERT_TRUE(client.ok()) << client.error().message();
    const auto fetched = client->send(Request::get(server.url("/")));
    if (trusted) {
      ASSERT_TRUE(fetched.ok()) << row.name << ": " << fetched.error().message();
      EXPECT_EQ(fetched->head.status, 200) << row.name;
    } else {
      ASSERT_FALSE(fetched.ok()) << row.name;
      EXPECT_THAT(fetched.error().message(),
                  ::testing::HasSubstr("unable to get local issuer certificate"));
    }

    const CertificateCheckResult checked = check_ssl_certificate(server.url("/"));
    ASSERT_TRUE(checked.ok()) << row.name << ": " << checked.error().message;
    if (trusted) {
      ASSERT_TRUE(*checked) << row.name;
      EXPECT_EQ((*checked)->issuer_name, "CN=" + issuer) << row.name;
    } else {
      EXPECT_FALSE(*checked) << row.name;
    }
  }
}

}  // namespace
}  // namespace tarvelin::http
