UPDATE varndownloadQue SET queue_name = :queue_name, queue_count = :queue_count, queue_url = :queue_url, queue_success = :queue_success, queue_date = :queue_date WHERE id = :id
