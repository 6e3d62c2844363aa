#pragma once
// The drafts of the form in the user's state folder, so that nothing typed is lost to a crash, a kill
// or a power cut. Every running window keeps its own draft, under a name of its own that it holds
// locked while it runs: a draft whose lock nobody holds was left by a run that did not end normally.
// A normal end deletes the run's draft. The drafts' bytes are read and written through the file layer.

#include "files/FileSystem.h"
#include "files/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qelvane {

class Drafts {
  public:
    // `folder` is created (for the user alone) when it is missing.
    Drafts(std::filesystem::path folder, FileSystem& files);
    // Gives up the locks; the drafts on disk stay.
    ~Drafts();
    Drafts(const Drafts&) = delete;
    Drafts& operator=(const Drafts&) = delete;

    // Takes this run's own name, then looks for the newest draft that a run which did not end
    // normally left behind and claims it. Other left drafts wait for later starts.
    Result<> start();

    // The bytes of the left draft that start() claimed.
    const std::optional<std::string>& leftDraft() const { return left_; }
    // Why a left draft could not be read; it stays on disk for a later start.
    const std::optional<Error>& leftDraftProblem() const { return leftProblem_; }
    // Deletes the claimed left draft.
    void discardLeftDraft();

    // Replaces this run's draft.
    Result<> write(std::string_view bytes);
    // This run's draft is not needed (the form is as it opens): it is deleted.
    void removeOwn() const;
    // The normal end of the run: its draft is deleted.
    void finish();

    const std::filesystem::path& folder() const { return folder_; }
    // This run's draft; empty before start().
    const std::filesystem::path& ownPath() const { return own_.draft; }

    // A draft held by its lock, which the system gives up when the run ends in any way.
    struct Claim {
        std::filesystem::path draft;
        int lock = -1;
    };

  private:
    void findLeftDraft();

    std::filesystem::path folder_;
    FileSystem& files_;
    Claim own_;
    Claim leftClaim_;
    std::optional<std::string> left_;
    std::optional<Error> leftProblem_;
};

}  // namespace qelvane
