/*
 * Counts the server's submissions, refusals, answer times and open connections, and prints them as
 * Prometheus text. The counters are separate atomics that are updated without a lock, so a text
 * made during traffic may mix values from slightly different moments. The number of jobs in
 * progress is not kept here; the caller passes it in with each request for the text.
 */
#include "panel/serve/Metrics.h"

#include <sstream>

namespace qelvane::panel::serve {

namespace {
// Indexed by the value of Refusal, so the order must follow the enum; a new reason needs its place
// here and a higher kRefusals.
constexpr std::array<const char*, kRefusals> kReasons = {
    "unknown_code", "closed", "not_a_data_file", "body_too_large", "header_too_large", "malformed_upload",
    "rate_limited", "busy",   "timed_out",       "bad_request",    "store_failed",     "connection_limit",
};
}

// A repeated submission counts as repeated whatever its verdict, so each call raises exactly one
// of the three.
void Metrics::submitted(bool passed, bool alreadyStored) {
    ++(alreadyStored ? repeated_ : passed ? passed_ : faults_);
}

void Metrics::refused(Refusal reason) {
    ++refusals_[static_cast<std::size_t>(reason)];
}

void Metrics::submissionTook(std::chrono::steady_clock::duration time) {
    const double seconds = std::chrono::duration<double>(time).count();
    // Raises each bucket whose bound is not below the time, as Prometheus buckets are cumulative:
    // 0.03 s raises the nine from 0.05 to 30.
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) {
            ++buckets_[i];
        }
    }
    ++latencyCount_;
    latencyMicros_ +=
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(time).count());
}

std::string Metrics::text(std::size_t workLoad) const {
    std::ostringstream out;
    out << "# HELP qelvane_submissions_total Submissions stored, by the check's verdict; repeated ones "
           "stored "
           "nothing.\n# TYPE qelvane_submissions_total counter\n"
        << "qelvane_submissions_total{verdict=\"passed\"} " << passed_ << "\n"
        << "qelvane_submissions_total{verdict=\"faults\"} " << faults_ << "\n"
        << "qelvane_submissions_total{verdict=\"repeated\"} " << repeated_ << "\n";
    out << "# HELP qelvane_refusals_total Requests refused, by reason.\n# TYPE qelvane_refusals_total "
           "counter\n";
    for (std::size_t i = 0; i < kRefusals; ++i) {
        out << "qelvane_refusals_total{reason=\"" << kReasons[i] << "\"} " << refusals_[i] << "\n";
    }
    out << "# HELP qelvane_submission_seconds Time from a submission's headers to its answer.\n"
           "# TYPE qelvane_submission_seconds histogram\n";
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        out << "qelvane_submission_seconds_bucket{le=\"" << kBuckets[i] << "\"} " << buckets_[i] << "\n";
    }
    // A time over 30 s is in none of the buckets above, only in this total.
    out << "qelvane_submission_seconds_bucket{le=\"+Inf\"} " << latencyCount_ << "\n"
        << "qelvane_submission_seconds_sum " << static_cast<double>(latencyMicros_.load()) / 1e6 << "\n"
        << "qelvane_submission_seconds_count " << latencyCount_ << "\n";
    out << "# HELP qelvane_connections_open Connections open now.\n# TYPE qelvane_connections_open gauge\n"
        << "qelvane_connections_open " << connectionsOpen_ << "\n";
    out << "# HELP qelvane_work_in_progress Checks and stores waiting or running.\n"
           "# TYPE qelvane_work_in_progress gauge\nqelvane_work_in_progress "
        << workLoad << "\n";
    return out.str();
}

}  // namespace qelvane::panel::serve
