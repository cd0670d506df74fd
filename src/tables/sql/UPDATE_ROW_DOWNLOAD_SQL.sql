UPDATE varndownload SET downloaded_file = :downloaded_file, download_url = :download_url, download_success = :download_success, download_date = :download_date WHERE id = :id
