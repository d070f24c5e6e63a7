// The requester's record of the installed services' offers: given back only
// for the very bundle states it was made from, and never once the bundles
// change.
#include "bus/service_offer_cache.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "bus/services_fixture.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

bool SameOffers(const std::vector<ServiceOffer>& a, const std::vector<ServiceOffer>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].title != b[i].title || a[i].port_name != b[i].port_name || a[i].takes_text != b[i].takes_text ||
        a[i].returns_text != b[i].returns_text || a[i].bundle_path != b[i].bundle_path) {
      return false;
    }
  }
  return true;
}

const std::vector<BundleStamp> kStamps = {{"/s/One.service", {1, 2, 300, 4000, 5000}},
                                          {"/s/Two\ttab\\.service", {1, 3, 301, 4001, 5001}}};
const std::vector<ServiceOffer> kOffers = {
    {"Shout", "upper.sh", true, true, "/s/One.service"},
    {"line\nbreak\ttab\\back\rreturn", std::nullopt, false, true, "/s/Two\ttab\\.service"},
    {std::nullopt, "", true, false, "/s/Two\ttab\\.service"},
    {"", "-", false, false, "/s/Two\ttab\\.service"},
};

TEST(ServiceOfferCache, GivesBackEveryOfferForTheSameBundleStatesOnly) {
  const TempDir dir;
  const std::string path = dir / "cache/service-offers";
  WriteServiceOfferCache(path, kStamps, kOffers);
  const std::optional<std::vector<ServiceOffer>> kept = ReadServiceOfferCache(path, kStamps);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(SameOffers(*kept, kOffers));

  std::vector<BundleStamp> changed = kStamps;
  changed[1].info.changed_ns += 1;
  std::vector<BundleStamp> fewer = {kStamps[0]};
  std::vector<BundleStamp> more = kStamps;
  more.push_back({"/s/Three.service", {1, 4, 1, 1, 1}});
  const std::vector<BundleStamp> reordered = {kStamps[1], kStamps[0]};
  for (const auto& other : {changed, fewer, more, reordered, std::vector<BundleStamp>{}}) {
    EXPECT_FALSE(ReadServiceOfferCache(path, other)) << other.size();
  }
}

// The file names bundles only among the stamps, which come from the service
// folders: a line naming any other folder, or a bundle past the stamps, is
// damage, as a cut or unknown line is.
TEST(ServiceOfferCache, ADamagedOrMissingFileIsNoAnswer) {
  const TempDir dir;
  const std::string path = dir / "service-offers";
  const std::vector<BundleStamp> stamps = {{"/s/A.service", {1, 2, 3, 4, 5}}};
  EXPECT_FALSE(ReadServiceOfferCache(path, stamps));
  const std::string head = "vantrel service offers 2\nbundle\t/s/A.service\t1\t2\t3\t4\t5\n";
  const std::string good = head + "offer\t0\t=A\t=a\t1\t1\n";
  WriteFile(path, good);
  ASSERT_TRUE(ReadServiceOfferCache(path, stamps));
  for (const std::string& damaged : {
           std::string("vantrel service offers 1\n"),
           good.substr(0, good.size() - 1),                    // cut short
           head + "offer\t0\t=A\\q\t=a\t1\t1\n",           // unknown escape
           head + "offer\t0\tA\t=a\t1\t1\n",                // no marker
           head + "offer\t0\t=A\t=a\t2\t1\n",
           head + "offer\t0\t=A\t=a\t1\n",
           head + "offer\t1\t=A\t=a\t1\t1\n",               // past the stamps
           head + "offer\t/home/u/precious\t=A\t=a\t1\t1\n",  // a folder of its own
           head + "bundle\t/s/B.service\t1\t2\t3\t4\t5\n",   // another bundle
       }) {
    WriteFile(path, damaged);
    EXPECT_FALSE(ReadServiceOfferCache(path, stamps)) << damaged;
  }
}

class OfferCache : public ServicesTest {
 protected:
  // 2 means no installed service has the title.
  bool Installed(const std::string& title) { return Vantrel({"perform", title, "--text", "x"}).exit_status != 2; }
};

// The command keeps what it read once the bundles have settled, and sees an
// edit in place, a new bundle and a removed one all the same.
TEST_F(OfferCache, FindingAServiceSeesEveryChangeToTheBundles) {
  Install(NamedSpec("Aaaa", "a"));
  const std::string doomed = Install(NamedSpec("Gone", "g"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_TRUE(Installed("Aaaa"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "home/.cache/vantrel/service-offers"));

  const std::string info = bus_.ServiceFolder() + "/Aaaa.service/Contents/Info.plist";
  std::string plist = ReadFile(info);
  const std::size_t title = plist.find("<string>Aaaa</string>", plist.find("<key>default</key>"));
  ASSERT_NE(title, std::string::npos);
  plist.replace(title, 21, "<string>Bbbb</string>");
  WriteFile(info, plist);  // the same size, in place
  Install(NamedSpec("Late", "l"));
  std::filesystem::remove_all(doomed);

  EXPECT_FALSE(Installed("Aaaa"));
  EXPECT_TRUE(Installed("Bbbb"));
  EXPECT_TRUE(Installed("Late"));
  EXPECT_FALSE(Installed("Gone"));
}

}  // namespace
}  // namespace vantrel::test
