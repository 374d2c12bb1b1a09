/*
 * Codes the header record by hand, since its length differs from file to file, supplies the first
 * records of new files, and tells empty matrix cells from used ones.
 */
#include "formats/release6.h"

namespace lura {

namespace {
constexpr int header_value_width = 2;
}

Text HeaderRecord::encode(int record_length) const {
    // The rest takes what the 2 bytes of the value leave: 61 bytes in a record of 63.
    return encode_int16(value) + fixed_text(rest, record_length - header_value_width);
}

HeaderRecord HeaderRecord::decode(std::string_view record) {
    FieldReader fields(record);
    HeaderRecord header;
    header.value = fields.integer();
    header.rest = fields.rest();
    return header;
}

std::vector<FieldSpec> HeaderRecord::field_specs(int record_length) {
    return {{"header_value", 0, header_value_width, Encoding::integer},
            {"rest", header_value_width, record_length - header_value_width, Encoding::bytes}};
}

ItemRecord test_item(const Text& item_date) {
    ItemRecord item;
    item.title = "Test Poem #1";
    item.item_date = item_date;
    return item;
}

PublisherRecord test_publisher() {
    PublisherRecord publisher;
    publisher.name = "Test Pub #1";
    publisher.flag = "Y";
    return publisher;
}

bool StatusCell::is_empty() const {
    static const Text never_written(date_field_width, '\0');
    return status_value == 0 && (cell_date == no_date || cell_date == never_written);
}

bool is_empty_cell(std::string_view image) {
    Text whole(image);
    // Fills a short image with zero bytes and cuts a longer one to 6, so decode() gets a whole
    // record; an empty image becomes six zeros and counts as empty.
    whole.resize(StatusCell::record_length, '\0');
    return StatusCell::decode(whole).is_empty();
}

ReminderRecord sample_reminder(const Text& date) {
    ReminderRecord reminder;
    reminder.date = date;
    reminder.text = "Sample reminder.  To eliminate, use Option F.";
    return reminder;
}

}  // namespace lura
