#include "extraction/run.h"

#include "extraction/errors.h"
#include "extraction/file_name.h"
#include "extraction/page_document.h"
#include "extraction/page_reader.h"
#include "extraction/result_file.h"

#include <curl/curl.h>
#include <libxml/parser.h>

#include <memory>
#include <mutex>

namespace kobelin {
namespace {

struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};

PageDocument fetch_and_parse(Fetcher& fetcher, const std::string& url) {
    const FetchedPage fetched = fetcher.get(url);
    return parse_page(fetched.body, fetched.charset);
}

// Steps after the first page: every failure in here makes the run fail.
void page_loop(PageDocument document, const std::filesystem::path& filename, Fetcher& fetcher,
               const RunEnvironment& env) {
    for (int page = 1;; ++page) {
        env.print("Page " + std::to_string(page));
        write(filename, Pagecrawling(document));
        if (page >= page_limit) {
            env.print("上限到達");
            env.print("");
            break;
        }
        const std::optional<std::string> pageurl = Checkpage(pager_links(document));
        if (!pageurl) break;
        env.sleep(std::chrono::seconds(1));
        document = fetch_and_parse(fetcher, *pageurl);
        env.sleep(std::chrono::seconds(2));
    }
    env.print("情報収集完了");
}

}  // namespace

std::string search_url(std::string_view origin, std::string_view keyword) {
    std::unique_ptr<char, CurlFree> encoded(
        curl_easy_escape(nullptr, keyword.data(), static_cast<int>(keyword.size())));
    if (!encoded) throw ExtractionError("キーワードを URL に符号化できません");
    return std::string(origin) + "/search/search?p=" + encoded.get() + "&n=100&mode=2";
}

void search(const std::string& keyword, const OutcomeReceiver& receiver,
            const RunEnvironment& env) {
    const std::string url = search_url(env.origin, keyword);
    env.print("Keyword: " + keyword);
    env.print(url);
    Fetcher fetcher(env.fetch);
    PageDocument document = fetch_and_parse(fetcher, url);
    env.print("情報収集開始");
    const std::filesystem::path filename =
        claim_result_file(env.folder, result_file_name(keyword, env.now()));
    write_h(filename);

    Outcome outcome = Outcome::done;
    try {
        page_loop(std::move(document), filename, fetcher, env);
    } catch (...) {
        outcome = Outcome::failed;
    }
    receiver(outcome);
}

void run_worker(const std::string& keyword, const OutcomeReceiver& receiver,
                const RunEnvironment& env) {
    try {
        search(keyword, receiver, env);
    } catch (const std::exception& error) {
        env.report_error(error.what());
    } catch (...) {
        env.report_error("不明なエラーで抽出を中止しました");
    }
}

void initialise_libraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

}  // namespace kobelin
