// Brevant: the tags a new task may carry (every tag that is not dropped).
// No arguments. Answers [{"id","name"}].

function run(argv) {
    return guarded(function () { return runScript(argv); });
}

function runScript(argv) {
    var doc = Application('OmniFocus').defaultDocument;
    var tags = doc.flattenedTags();
    var result = [];
    for (var i = 0; i < tags.length; i++) {
        var status = tags[i].status ? tags[i].status() : 'active';
        if (status === 'dropped') continue;
        result.push({ id: tags[i].id(), name: tags[i].name() });
    }
    return JSON.stringify(result);
}

// These scripts run without the shared helpers, so they carry their own copy
// of its error guard: OmniFocus's errors become fixed phrases.
function guarded(body) {
    try {
        return body();
    } catch (e) {
        var number = e && typeof e.errorNumber === 'number' ? e.errorNumber : 0;
        if (number === -1743 || number === -1744) throw new Error('Brevant is not authorized to control OmniFocus');
        if (number === -600 || number === -609) throw new Error('OmniFocus is not running');
        if (number === -1712) throw new Error('OmniFocus did not answer in time (timeout)');
        throw new Error('OmniFocus script failed (' + number + ')');
    }
}
