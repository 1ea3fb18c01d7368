/*
 * Checks both ends of failure reporting. A line of the log goes into FailureDiagnosis::causeInLog
 * and comes out as a MediaFailure; a MediaFailure goes into failureSentence and comes out as the
 * text a person reads. MediaFailure::None is the neutral value on both sides: a line that names no
 * cause gives it, and it has no sentence.
 */
#include "platform/desktop/engine/FailureDiagnosis.h"
#include "platform/desktop/strings/UserMessages.h"

#include <gtest/gtest.h>

using namespace desktop;

namespace {

// Lines as libmpv's log gives them, from FFmpeg (with GnuTLS or OpenSSL) and
// from libmpv's own stream and demuxer layers.
TEST(MediaFailure, ReadFromTheEnginesLog)
{
    // Lines go in whole, with prefix and newline. 404 and 410 both mean the media is gone, while
    // 403 and 500 count as a refusal. A bare "Failed to open" gives None, since it does not say
    // why.
    const struct {
        const char* line;
        MediaFailure expected;
    } cases[] = {
        {"tcp: Connection to tcp://127.0.0.1:9 failed: Connection refused\n", MediaFailure::CannotConnect},
        {"tcp: Failed to resolve hostname nowhere.invalid: Name or service not known\n", MediaFailure::CannotConnect},
        {"https: HTTP error 404 Not Found\n", MediaFailure::NotFound},
        {"https: HTTP error 410 Gone\n", MediaFailure::NotFound},
        {"https: HTTP error 403 Forbidden\n", MediaFailure::ServerRefused},
        {"https: HTTP error 500 Internal Server Error\n", MediaFailure::ServerRefused},
        {"tls: The certificate is NOT trusted. The certificate issuer is unknown. \n", MediaFailure::CertificateNotTrusted},
        {"tls: error:0A000086:SSL routines::certificate verify failed\n", MediaFailure::CertificateNotTrusted},
        {"Failed to recognize file format.\n", MediaFailure::NotMedia},
        {"https: Stream ends prematurely at 1048576, should be 3145728\n", MediaFailure::ConnectionLost},
        {"Failed to open https://127.0.0.1:9/x.mp4.\n", MediaFailure::None},
        {"Opening done: https://localhost/colours.mp4\n", MediaFailure::None},
        {"", MediaFailure::None},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(FailureDiagnosis::causeInLog(testCase.line), testCase.expected) << testCase.line;
    }
}

TEST(MediaFailure, EveryFailureHasOneLineForThePerson)
{
    // Walks the enum by number, so it relies on LibraryMissing being the first failure and
    // LoadFailed the last; a failure declared outside that range would not be checked here.
    for (int value = static_cast<int>(MediaFailure::LibraryMissing); value <= static_cast<int>(MediaFailure::LoadFailed);
         ++value) {
        const QString text = failureSentence(static_cast<MediaFailure>(value));
        EXPECT_FALSE(text.isEmpty()) << value;
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << value;
    }
    EXPECT_TRUE(failureSentence(MediaFailure::None).isEmpty());
}

}  // namespace
