/*
 * Drives one run: it fetches the first page, claims a result file, then appends each page's rows
 * while following the pager links. search wraps search_or_throw, which wraps page_loop, and the
 * level that catches a failure decides whether the receiver hears of it. A Place owned by search
 * is passed down by reference and updated before each fetch, so a report can name the page
 * concerned. Waiting, printing and the clock go through RunEnvironment.
 */
#include "extraction/run.h"

#include "extraction/file_name.h"
#include "extraction/page_document.h"
#include "extraction/page_reader.h"
#include "extraction/result_file.h"
#include "platform/errors.h"
#include "platform/http_text.h"
#include "platform/network_start.h"
#include "platform/retry_policy.h"

#include <libxml/parser.h>

#include <memory>
#include <mutex>

namespace kobelin {
namespace {

// The page a run is reading or fetching, for the line that reports why it ended.
struct Place {
    int page = 0;  // 0: before the first page's URL exists
    std::string url;
};

std::string where(const Place& place) {
    // Page 2 gives "2 ページ目 (URL): "; page 0 gives nothing, as there is no URL to name yet.
    return place.page > 0 ? std::to_string(place.page) + " ページ目 (" + place.url + "): " : "";
}

std::string report_line(std::string_view ending, const Place& place, std::string_view cause) {
    return std::string(ending) + ": " + where(place) + std::string(cause);
}

std::string retry_line(const Place& place, const Retry& retry) {
    return where(place) + retry.cause + "。" + std::to_string(retry.pause.count()) +
           " 秒後にもう一度取得します (" + std::to_string(retry.attempt) + "/" +
           std::to_string(most_attempts) + " 回目)";
}

PageDocument fetch_and_parse(Fetcher& fetcher, const std::string& url) {
    const FetchedPage fetched = fetcher.get(url);
    return parse_page(fetched.body, fetched.charset);
}

// Steps after the first page: every failure in here makes the run fail.
void page_loop(PageDocument document, const std::filesystem::path& filename, Fetcher& fetcher,
               const RunEnvironment& env, Place& place) {
    for (int page = 1;; ++page) {
        env.print("Page " + std::to_string(page));
        // Rows are written before the next page is sought, so a later failure leaves the earlier
        // pages in the file.
        write(filename, Pagecrawling(document), env.hold_waits);
        // With a limit of 3, page 3 is still written, but its pager links are not looked at.
        if (page >= page_limit) {
            env.print("上限到達");
            env.print("");
            break;
        }
        // pageurl holds a string of its own, not a node pointer, so it stays valid when document
        // is replaced below.
        const std::optional<std::string> pageurl = Checkpage(pager_links(document));
        if (!pageurl) break;
        env.page_wait(std::chrono::seconds(1));
        // Set before the fetch, so that a retry or failure names the page being asked for, not the
        // one already written.
        place = Place{page + 1, *pageurl};
        document = fetch_and_parse(fetcher, *pageurl);
        env.page_wait(std::chrono::seconds(2));
    }
    env.print("情報収集完了");
}

// The run up to its outcome; a failure before the page loop (stopped early) is thrown.
Outcome search_or_throw(const std::string& keyword, const RunEnvironment& env, Place& place) {
    const std::string url = search_url(env.origin, keyword);
    place = Place{1, url};
    env.print("Keyword: " + keyword);
    env.print(url);
    // The callback refers to env and place instead of copying them: each retry line shows the
    // place as it is then, and both must outlive the fetcher.
    Fetcher fetcher(env.fetch, {env.retry_pause, [&env, &place](const Retry& retry) {
                                    env.report_error(retry_line(place, retry));
                                }});
    PageDocument document = fetch_and_parse(fetcher, url);
    env.print("情報収集開始");
    // Claimed only once the first page has been fetched and parsed, so a failure up to there
    // creates no result file.
    const std::filesystem::path filename =
        claim_result_file(env.folder, result_file_name(keyword, env.now()));
    write_h(filename, env.hold_waits);

    constexpr std::string_view failed = "抽出に失敗しました";
    // From here a failure is reported and becomes Outcome::failed; anything thrown earlier passes
    // to search, which returns without calling the receiver.
    try {
        page_loop(std::move(document), filename, fetcher, env, place);
        return Outcome::done;
    } catch (const std::exception& error) {
        env.report_error(report_line(failed, place, error.what()));
    } catch (...) {
        env.report_error(report_line(failed, place, "不明なエラー"));
    }
    return Outcome::failed;
}

}  // namespace

std::string search_url(std::string_view origin, std::string_view keyword) {
    return std::string(origin) + "/search/search?p=" + percent_encoded(keyword) + "&n=100&mode=2";
}

void search(const std::string& keyword, const OutcomeReceiver& receiver,
            const RunEnvironment& env) {
    constexpr std::string_view stopped = "抽出を中止しました";
    Place place;
    Outcome outcome = Outcome::failed;
    try {
        outcome = search_or_throw(keyword, env, place);
    } catch (const std::exception& error) {
        env.report_error(report_line(stopped, place, error.what()));
        return;
    } catch (...) {
        env.report_error(report_line(stopped, place, "不明なエラー"));
        return;
    }
    receiver(outcome);
}

void initialise_libraries() {
    initialise_network();
    static std::once_flag once;
    // However often this function is called, xmlInitParser runs once; it is not reached when
    // initialise_network throws.
    std::call_once(once, xmlInitParser);
}

}  // namespace kobelin
