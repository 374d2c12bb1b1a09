#include "formats/release6.h"

namespace lura {

namespace {
constexpr int header_value_width = 2;
}

Text HeaderRecord::encode(int record_length) const {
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

ReminderRecord sample_reminder(const Text& date) {
    ReminderRecord reminder;
    reminder.date = date;
    reminder.text = "Sample reminder.  To eliminate, use Option F.";
    return reminder;
}

}  // namespace lura
