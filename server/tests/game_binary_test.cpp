// Seeded games played to their end by the real game binary through its driver, their
// records taken from the driver and submitted to a real server, which puts each on the
// boards with exactly the score the game reached.
#include "server_harness.hpp"

namespace zen::server::test {
namespace {

// The game binary on its driver; each request gets one answer line.
class Game {
public:
    Game(uint64_t seed, const std::filesystem::path& data)
        : proc_({ZEN_GAME_BIN, "--headless", "--driver", "--seed", std::to_string(seed), "--data-dir", data.string()},
                true, true, true) {}
    json ask(const json& request) {
        proc_.writeLine(request.dump());
        std::string line = proc_.readLine(std::chrono::seconds(60));
        json answer = json::parse(line, nullptr, false);
        if (!answer.is_object() || answer.value("ok", false) != true)
            throw std::runtime_error("the driver refused " + request.dump() + ": " + line);
        return answer;
    }
    void advance(int ms) { ask({{"cmd", "advance"}, {"ms", ms}}); }

private:
    Process proc_;
};

// The cell of the largest group on the model's board (the first in board order on a tie).
std::optional<Cell> largestGroup(const GridModel& board) {
    std::optional<Cell> best;
    size_t size = 0;
    for (const BlockInfo& b : board.blocks()) {
        if (!GridModel::isVisible(b.col, b.row))
            continue;
        Group g = board.findGroup(b.col, b.row);
        if (g.removable() && g.size() > size) {
            size = g.size();
            best = Cell{b.col, b.row};
        }
    }
    return best;
}

TEST(GameBinary, PlayedGamesReachTheBoardsWithTheirScore) {
    TempDir dir;
    ServerProcess server({"--data-dir", (dir.path() / "server").string()});
    int64_t best = 0;
    for (uint64_t seed : {3u, 7u, 12u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Game game(seed, dir.path() / ("game" + std::to_string(seed)));
        game.advance(3000);
        game.ask({{"cmd", "tap_control"}, {"name", "btn_play"}});
        game.advance(3000);
        // The binary deals the same boards as the model: the model picks each tap, the
        // binary plays it, with time for its animations and stage banners.
        model::GameModel model(seed);
        while (!model.over()) {
            auto cell = largestGroup(model.board());
            ASSERT_TRUE(cell);
            model::Outcome outcome = model.apply(*cell);
            ASSERT_TRUE(outcome.removed());
            game.ask({{"cmd", "tap_cell"}, {"col", cell->col}, {"row", cell->row}});
            game.advance(outcome.stageEnd ? 8000 : 1500);
        }
        json record = game.ask({{"cmd", "record"}})["record"];
        ASSERT_TRUE(record.is_object());
        EXPECT_EQ(record.dump(), model::encodeRecord(model.record()));

        auto player = server.createPlayer("Seed " + std::to_string(seed));
        Reply r = server.submit(player.token, record);
        ASSERT_EQ(r.status, 201) << r.body;
        EXPECT_EQ(r.body["score"], record["score"]);
        EXPECT_EQ(r.body["stage"], record["stage"]);
        best = std::max(best, record["score"].get<int64_t>());
        Reply board = server.get("/v1/boards/Sunwhirl", player.token);
        EXPECT_EQ(board.body["me"]["value"], record["score"]);
    }
    EXPECT_EQ(server.get("/v1/boards/Sunwhirl").body["rows"][0]["value"], best);
}

}  // namespace
}  // namespace zen::server::test
